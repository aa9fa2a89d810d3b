/*
 * The replaceable table of file operations and the whole-file procedures
 * built on it (see fileops.h). Interrupted calls are retried; a write that
 * makes no progress counts as an I/O error rather than looping for ever.
 */
#include "catalogue/fileops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "state.h"

namespace korvanel {

namespace {

// A directory whose file system cannot flush directories is taken as flushed.
int syncDirectoryNow(const char* dir) {
    const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int rc = ::fsync(fd);
    if (rc != 0 && (errno == EINVAL || errno == ENOTSUP)) rc = 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return rc;
}

FileOps gOps = systemFileOps();

}  // namespace

FileOps systemFileOps() {
    FileOps ops;
    ops.openFile = [](const char* path, int flags, mode_t mode) {
        return ::open(path, flags, mode);
    };
    ops.readFile = [](int fd, void* buf, size_t n) { return ::read(fd, buf, n); };
    ops.writeFile = [](int fd, const void* buf, size_t n) { return ::write(fd, buf, n); };
    ops.changeMode = [](int fd, mode_t mode) { return ::fchmod(fd, mode); };
    ops.syncFile = [](int fd) { return ::fsync(fd); };
    ops.closeFile = [](int fd) { return ::close(fd); };
    ops.linkFile = [](const char* from, const char* to) { return ::link(from, to); };
    ops.renameFile = [](const char* from, const char* to) { return std::rename(from, to); };
    ops.removeFile = [](const char* path) { return ::unlink(path); };
    ops.syncDirectory = syncDirectoryNow;
    return ops;
}

FileOps& fileOps() {
    return gOps;
}

void useSystemFileOps() {
    gOps = systemFileOps();
}

int readAll(int fd, std::string& bytes, std::size_t expected) {
    std::size_t got = bytes.size();
    // Room for the expected bytes and one more, so the read that finds the
    // end needs no further room.
    bytes.resize(got + std::max<std::size_t>(expected + 1, 4096));
    for (;;) {
        if (got == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t n = gOps.readFile(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            bytes.resize(got);
            return error;
        }
        if (n == 0) {
            bytes.resize(got);
            return 0;
        }
        got += static_cast<std::size_t>(n);
    }
}

bool isCatalogueFile(const std::string& path) {
    struct stat target;
    if (::stat(path.c_str(), &target) != 0) return false;
    for (const char* own : {kCatalogueFile, kBackupFile, kTemporaryFile}) {
        struct stat st;
        if (::stat(own, &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
            return true;
    }
    return false;
}

int writeNewFile(const char* path, std::string_view bytes, std::optional<mode_t> mode) {
    int fd;
    do {
        fd = gOps.openFile(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;

    int error = 0;
    size_t done = 0;
    while (error == 0 && done < bytes.size()) {
        const ssize_t n = gOps.writeFile(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno != EINTR) error = errno;
        } else if (n == 0) {
            error = EIO;
        } else {
            done += static_cast<size_t>(n);
        }
    }
    if (error == 0 && mode && gOps.changeMode(fd, *mode) != 0) error = errno;
    if (error == 0 && gOps.syncFile(fd) != 0) error = errno;
    // A failed close may mean data never reached the disk.
    if (gOps.closeFile(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    if (error != 0) gOps.removeFile(path);
    return error;
}

}  // namespace korvanel
