/*
 * The single-instance lock (see lock.h): flock() on the catalogue's lock
 * file (videos.dat.lock, N.lock for a catalogue N). A
 * refused start finds the holder's process number in the kernel's table of
 * locks. The lock file is made readable by everyone (whatever the umask), so
 * that every user who may use the catalogue can open it to lock it.
 *
 * Process-wide: the descriptor that holds the lock (gLockFd), open from the
 * start until the process ends, since closing it would let a second
 * program in; restarts do not touch it.
 */
#include "catalogue/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "catalogue/fileops.h"

namespace korvanel {

namespace {

int gLockFd = -1;  // held open for the process's life

// The process holding a flock on fd's file, from /proc/locks ("1: FLOCK
// ADVISORY WRITE <pid> <major>:<minor>:<inode> 0 EOF"), or 0.
long holderOf(int fd) {
    struct stat st;
    if (fileOps().statFile(fd, &st) != 0) return 0;
    std::ostringstream want;
    want << std::hex;
    want.fill('0');
    want.width(2);
    want << major(st.st_dev) << ':';
    want.width(2);
    want << minor(st.st_dev) << ':' << std::dec << st.st_ino;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, advisory, mode, file;
        long pid = 0;
        if (!(fields >> number >> kind >> advisory >> mode >> pid >> file)) continue;
        if (kind == "FLOCK" && file == want.str() && pid > 0) return pid;
    }
    return 0;
}

// Why the lock cannot be taken.
std::string cannotLock(const std::string& what) {
    return "Could not lock " + catalogueFile() + ": " + what + ".";
}

std::string inTheWay(const std::string& path, const std::string& kind) {
    return cannotLock(path + " is in the way (" + kind + "); move or rename it");
}

bool folderWritable(const std::string& lockPath) {
    const std::string folder = splitPath(lockPath).first;
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Opens the lock file, making it when it is missing; -1 with errno set.
int openLockFile(const std::string& path) {
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    for (;;) {
        int fd = openFileRetrying(path.c_str(), kFlags);
        if (fd >= 0 || errno != ENOENT) return fd;
        fd = openFileRetrying(path.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
            fileOps().changeMode(fd, 0644);
            return fd;
        }
        if (errno != EEXIST) return -1;  // else made meanwhile by another program
    }
}

}  // namespace

std::optional<std::string> lockCatalogue() {
    if (gLockFd >= 0) {
        ::close(gLockFd);
        gLockFd = -1;
    }
    // Where the links cannot be followed (the load says why), the lock file
    // beside the name itself.
    std::string path = companionName(Companion::Lock);
    if (const std::optional<CataloguePaths> paths = cataloguePaths(nullptr)) {
        path = paths->lock;
    } else if (const std::string folder = splitPath(catalogueFile()).first; folder != ".") {
        path = folder + "/" + path;
    }
    if (const std::optional<std::string> kind = notAFile(path)) {
        return inTheWay(path, *kind);
    }
    const int fd = openLockFile(path);
    if (fd < 0) {
        const int error = errno;
        // Nothing can be saved from a folder that may not be written, so
        // there is nothing to keep from another program here; a folder that
        // does not exist is the load's to report.
        if (error == ENOENT || ((error == EACCES || error == EROFS) && !folderWritable(path)))
            return std::nullopt;
        if (error == ELOOP) return inTheWay(path, "a symbolic link");
        return cannotLock(path + ": " + std::strerror(error));
    }
    // What was opened may have been put there since the look above.
    struct stat st {};
    if (fileOps().statFile(fd, &st) != 0) {
        const int error = errno;
        fileOps().closeFile(fd);
        return cannotLock(path + ": " + std::strerror(error));
    }
    if (!S_ISREG(st.st_mode)) {
        fileOps().closeFile(fd);
        return inTheWay(path, S_ISDIR(st.st_mode) ? "a directory" : "not a regular file");
    }
    int rc;
    do {
        rc = fileOps().lockFile(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        const long pid = error == EWOULDBLOCK ? holderOf(fd) : 0;
        fileOps().closeFile(fd);
        if (error != EWOULDBLOCK) return cannotLock(path + ": " + std::strerror(error));
        std::string message = catalogueFile() + " is already open in another Korvanel";
        if (pid != 0) message += " (process " + std::to_string(pid) + ")";
        return message + ".";
    }
    gLockFd = fd;
    return std::nullopt;
}

}  // namespace korvanel
