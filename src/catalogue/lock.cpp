/*
 * The single-instance lock (see lock.h).
 *
 * The lock is flock() on "videos.dat.lock" beside the catalogue, created when
 * missing and never removed (removing it would let a second program lock a
 * fresh file while the first still holds the old one). The holder writes its
 * process number into the file; a refused start reads it back for its
 * message. flock needs no write permission, so an existing lock file that
 * cannot be written is still locked; where the file can be neither created
 * nor opened, the folder itself is locked, and where that cannot be opened
 * either the program runs without a lock.
 */
#include "catalogue/lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <string>
#include <thread>

namespace korvanel {

namespace {

int gLockFd = -1;  // held open for the process's life

int openRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC | O_NOCTTY, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The process number written in the lock file by a holder that is still
// running, or 0.
long livingHolder(int fd) {
    char buf[32];
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0) return 0;
    long pid = 0;
    const auto [end, ec] = std::from_chars(buf, buf + n, pid);
    if (ec != std::errc() || pid <= 0 || end == buf) return 0;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return 0;
    return pid;
}

// The holder's number; a holder that has just taken the lock may not have
// written it yet, so an empty or stale file is read again a few times.
long holderOf(int fd) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (const long pid = livingHolder(fd); pid != 0) return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

// Writes the number over the old one, then cuts what is left of a longer
// one: the file's block is rewritten in place, where emptying the file first
// would free it and take a new one (file-system work at every start). When
// the number cannot be written the file is emptied, so that no other
// process's number stands in it.
void writeOwnNumber(int fd) {
    const std::string text = std::to_string(static_cast<long>(::getpid())) + "\n";
    const bool written =
        ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
    [[maybe_unused]] const int cut = ::ftruncate(fd, written ? static_cast<off_t>(text.size()) : 0);
}

}  // namespace

std::optional<std::string> lockCatalogue() {
    if (gLockFd >= 0) {
        ::close(gLockFd);
        gLockFd = -1;
    }
    bool writable = true;
    int fd = openRetrying(kLockFile, O_RDWR | O_CREAT | O_NOFOLLOW, 0644);
    if (fd < 0) {
        writable = false;
        fd = openRetrying(kLockFile, O_RDONLY | O_NOFOLLOW);
    }
    if (fd < 0) fd = openRetrying(".", O_RDONLY | O_DIRECTORY);
    if (fd < 0) return std::nullopt;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno != EWOULDBLOCK) {
            // A file system without locks: nothing to hold.
            ::close(fd);
            return std::nullopt;
        }
        const long pid = holderOf(fd);
        ::close(fd);
        std::string message = "videos.dat is already open in another Korvanel";
        if (pid != 0) message += " (process " + std::to_string(pid) + ")";
        return message + ".";
    }
    if (writable) writeOwnNumber(fd);
    gLockFd = fd;
    return std::nullopt;
}

}  // namespace korvanel
