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

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>

#include "catalogue/fileops.h"

namespace korvanel {

namespace {

// Process-wide: the lock file's descriptor, held open for the process's life
// (a plain descriptor, so nothing closes it while the process ends).
int gLockFd = -1;

// The process holding a flock on fd's file, from /proc/locks ("1: FLOCK
// ADVISORY WRITE <pid> <major>:<minor>:<inode> 0 EOF"), or 0.
long holderOf(const UniqueFd& fd) {
    struct stat st;
    if (fileOps().statFile(fd.get(), &st) != 0) return 0;
    std::ostringstream want;
    want << std::hex;
    want.fill('0');
    want.width(2);
    want << major(st.st_dev) << ':';
    want.width(2);
    want << minor(st.st_dev) << ':' << std::dec << st.st_ino;
    const Result<WholeFile> table = readRegularFile("/proc/locks");
    if (!table) return 0;
    std::istringstream locks(table->bytes);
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
Failure cannotLock(int error, const std::string& what) {
    return Failure{error, "Could not lock " + catalogueFile() + ": " + what + "."};
}

Failure inTheWay(const std::string& path, const std::string& kind) {
    return cannotLock(0, path + " is in the way (" + kind + "); move or rename it");
}

// Opens the lock file, making it when it is missing.
Result<UniqueFd> openLockFile(const std::string& path) {
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    for (;;) {
        Result<UniqueFd> fd = openFileRetrying(path.c_str(), kFlags);
        if (fd || fd.error() != ENOENT) return fd;
        fd = openFileRetrying(path.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
        if (fd) {
            // Readable by everyone whatever the umask; a lock file that
            // keeps the umask's mode still locks.
            (void)fileOps().changeMode(fd->get(), 0644);
            return fd;
        }
        if (fd.error() != EEXIST) return fd;  // else made meanwhile by another program
    }
}

}  // namespace

Status lockCatalogue() {
    if (gLockFd >= 0) {
        fileOps().closeFile(gLockFd);
        gLockFd = -1;
    }
    // Where the links cannot be followed (the load says why), the lock file
    // beside the name itself.
    const Result<CataloguePaths> paths = cataloguePaths();
    const std::string path = paths ? paths->lock : cataloguePathsByName().lock;
    if (const std::optional<std::string> kind = notAFile(path)) {
        return inTheWay(path, *kind);
    }
    Result<UniqueFd> opened = openLockFile(path);
    if (!opened) {
        const int error = opened.error();
        // Nothing can be saved from a folder that may not be written, so
        // there is nothing to keep from another program here; a folder that
        // does not exist is the load's to report.
        if (error == ENOENT ||
            ((error == EACCES || error == EROFS) && !folderWritable(splitPath(path).first)))
            return Status::done();
        if (error == ELOOP) return inTheWay(path, "a symbolic link");
        return cannotLock(error, path + ": " + opened.message());
    }
    UniqueFd& fd = *opened;
    // What was opened may have been put there since the look above.
    struct stat st {};
    if (fileOps().statFile(fd.get(), &st) != 0) {
        const int error = errno;
        return cannotLock(error, path + ": " + std::strerror(error));
    }
    if (!S_ISREG(st.st_mode)) {
        return inTheWay(path, S_ISDIR(st.st_mode) ? "a directory" : "not a regular file");
    }
    int rc;
    do {
        rc = fileOps().lockFile(fd.get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        if (error != EWOULDBLOCK) return cannotLock(error, path + ": " + std::strerror(error));
        const long pid = holderOf(fd);
        std::string message = catalogueFile() + " is already open in another Korvanel";
        if (pid != 0) message += " (process " + std::to_string(pid) + ")";
        return Failure{error, message + "."};
    }
    gLockFd = fd.release();
    // Only the holder may move the companions that changing programs use.
    moveLegacyCompanions();
    return Status::done();
}

}  // namespace korvanel
