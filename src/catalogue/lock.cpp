/*
 * The single-instance lock (see lock.h).
 *
 * The lock is flock() on the catalogue's folder (the folder of the file
 * videos.dat links to, when it is a link, since that is where saves write),
 * so nothing is added to the folder. Where the folder may be written but not
 * read (and so not opened), and for a catalogue of any other name,
 * "videos.dat.lock" (N.lock for a catalogue N) in it is locked instead; it is
 * never removed, since removing it would let a second program lock a fresh
 * file while the first still holds the old one. A refused start finds the
 * holder's process number in the kernel's table of locks.
 */
#include "catalogue/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace

std::optional<std::string> lockCatalogue() {
    if (gLockFd >= 0) {
        ::close(gLockFd);
        gLockFd = -1;
    }
    CataloguePaths paths;
    if (const std::optional<CataloguePaths> found = cataloguePaths(nullptr)) paths = *found;
    // The folder is locked only for videos.dat; a catalogue of any other name
    // locks its own lock file, so two catalogues can share a folder.
    constexpr int kFlags = O_CLOEXEC | O_NOCTTY;
    const bool byFolder = splitPath(catalogueFile()).second == kCatalogueFile;
    int fd =
        byFolder ? openFileRetrying(paths.directory.c_str(), O_RDONLY | O_DIRECTORY | kFlags) : -1;
    if (fd < 0)
        fd = openFileRetrying(paths.lock.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | kFlags, 0644);
    if (fd < 0) return std::nullopt;
    int rc;
    do {
        rc = fileOps().lockFile(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool held = errno == EWOULDBLOCK;
        const long pid = held ? holderOf(fd) : 0;
        fileOps().closeFile(fd);
        // A file system without locks: nothing to hold.
        if (!held) return std::nullopt;
        std::string message = catalogueFile() + " is already open in another Korvanel";
        if (pid != 0) message += " (process " + std::to_string(pid) + ")";
        return message + ".";
    }
    gLockFd = fd;
    return std::nullopt;
}

}  // namespace korvanel
