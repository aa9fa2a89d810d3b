/*
 * The replaceable table of file operations and the whole-file procedures
 * built on it (see fileops.h). Interrupted calls are retried; a write that
 * makes no progress counts as an I/O error rather than looping for ever.
 * The POSIX calls themselves are made here and nowhere else.
 *
 * Process-wide: the table of file operations in use (gOps), which tests
 * replace, and the catalogue's name as the user gave it (gCatalogueFile),
 * chosen once at start and named by every message; both hold for the whole
 * run.
 */
#include "catalogue/fileops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvanel {

namespace {

// A directory that may not be opened (a folder the user may write but not
// list) or whose file system cannot flush directories is taken as flushed:
// the rename is as durable as that file system makes it.
int syncDirectoryNow(const char* dir) {
    const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno == EACCES || errno == EPERM ? 0 : -1;
    int rc = ::fsync(fd);
    if (rc != 0 && (errno == EINVAL || errno == ENOTSUP || errno == EACCES)) rc = 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return rc;
}

FileOps gOps = systemFileOps();

std::string gCatalogueFile = kCatalogueFile;

// A name in folder: bare when the folder is the current one as a bare name
// gives it, so the default's companions are named as they always were.
std::string beside(const std::string& folder, const std::string& name) {
    if (folder == ".") return name;
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The paths of the catalogue at file, its companions in folder, named after
// the file itself (at the end of any links), so that one real file has one
// set of companions whatever name it was reached by, and two names that lead
// to two files never share one.
CataloguePaths pathsIn(const std::string& folder, const std::string& file) {
    const std::string name = splitPath(file).second;
    CataloguePaths paths;
    paths.directory = folder;
    paths.file = file;
    paths.temporary = beside(folder, companionName(Companion::Temporary, name));
    paths.backup = beside(folder, companionName(Companion::Backup, name));
    paths.lock = beside(folder, companionName(Companion::Lock, name));
    paths.history = beside(folder, companionName(Companion::History, name));
    return paths;
}

// Whether nothing at all is at path (not even a dangling link).
bool nothingAt(const std::string& path) {
    struct stat st;
    return gOps.linkStatPath(path.c_str(), &st) != 0 && errno == ENOENT;
}

// Whether path is itself (not through a link) of the kind isKind says.
bool isItself(const std::string& path, bool (*isKind)(mode_t)) {
    struct stat st;
    return gOps.linkStatPath(path.c_str(), &st) == 0 && isKind(st.st_mode);
}

bool isFolderMode(mode_t mode) {
    return S_ISDIR(mode);
}

bool isFileMode(mode_t mode) {
    return S_ISREG(mode);
}

// The companion which of a catalogue reached through a link, as it was
// named before companions followed the file: after the link's own name,
// beside the target. Empty when there is none to pick up: the catalogue is
// not reached through a link, the names are the same, or a file of the
// link's name stands beside the target (the companion is that file's).
std::string legacyCompanion(const CataloguePaths& paths, Companion which) {
    if (!paths.throughLink) return {};
    const std::string chosen = splitPath(gCatalogueFile).second;
    if (chosen == splitPath(paths.file).second) return {};
    if (!nothingAt(beside(paths.directory, chosen))) return {};
    return beside(paths.directory, companionName(which, chosen));
}

// A folder's names, through readdir.
int listDirectoryNow(const char* path, std::vector<std::string>* names) {
    DIR* dir = ::opendir(path);
    if (dir == nullptr) return -1;
    errno = 0;
    while (const dirent* d = ::readdir(dir)) {
        const std::string_view name = d->d_name;
        if (name != "." && name != "..") names->emplace_back(name);
        errno = 0;
    }
    const int error = errno;
    ::closedir(dir);
    errno = error;
    return error == 0 ? 0 : -1;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::pair<std::string, std::string> splitPath(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::optional<std::string> notAFile(const std::string& path) {
    struct stat st;
    if (gOps.linkStatPath(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return std::nullopt;
    if (S_ISDIR(st.st_mode)) return std::string("a directory");
    if (S_ISLNK(st.st_mode)) return std::string("a symbolic link");
    return std::string("not a regular file");
}

Result<std::string> readLink(const std::string& path) {
    struct stat st;
    if (gOps.linkStatPath(path.c_str(), &st) != 0) return Failure::ofErrno(errno);
    // One byte more than the link's size, so that a link that grew since is seen.
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4095) + 1, '\0');
    const ssize_t n = gOps.readLinkAt(path.c_str(), target.data(), target.size());
    if (n < 0) return Failure::ofErrno(errno);
    if (static_cast<std::size_t>(n) >= target.size()) return Failure::ofErrno(ENAMETOOLONG);
    target.resize(static_cast<std::size_t>(n));
    return target;
}

void chooseCatalogueFile(std::string path) {
    gCatalogueFile = std::move(path);
}

const std::string& catalogueFile() {
    return gCatalogueFile;
}

Status catalogueFolderReady() {
    const auto [folder, name] = splitPath(gCatalogueFile);
    const std::string cannot = "Cannot open " + gCatalogueFile + ": ";
    // Such a name is a folder's whatever it holds, and would give the
    // companions names such as ".lock" inside it.
    if (name.empty() || name == "." || name == "..")
        return Failure::because(cannot + "it names a folder, not a file");
    struct stat st;
    if (gOps.statPath(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return Status::done();
        return Failure{ENOTDIR, cannot + folder + " is not a folder"};
    }
    const int error = errno;
    if (error != ENOENT && error != ENOTDIR)
        return Failure{error, cannot + "the folder " + folder + ": " + std::strerror(error)};
    return Failure{error, cannot + "the folder " + folder + " does not exist"};
}

std::string companionName(Companion which, std::string_view name) {
    const std::string base(name);
    switch (which) {
        case Companion::Backup:
            return base == kCatalogueFile ? std::string(kBackupFile) : base + ".bak";
        case Companion::Temporary:
            return base + ".tmp";
        case Companion::Lock:
            return base + ".lock";
        case Companion::History:
            return base + ".history";
    }
    return base;
}

Result<CataloguePaths> cataloguePaths() {
    const std::string& chosen = gCatalogueFile;
    std::string path = chosen;
    // As many links as the system itself follows.
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat st;
        if (gOps.linkStatPath(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            CataloguePaths paths = pathsIn(splitPath(path).first, path);
            paths.throughLink = path != chosen;
            // Versions still under the old name are read from there until
            // a program that holds the lock moves them (moveLegacyCompanions).
            const std::string legacy = legacyCompanion(paths, Companion::History);
            if (!legacy.empty() && nothingAt(paths.history) && isItself(legacy, isFolderMode))
                paths.history = legacy;
            return paths;
        }
        const Result<std::string> read = readLink(path);
        if (!read) {
            return Failure{read.error(),
                           "the link " + path + " cannot be followed: " + read.message()};
        }
        const std::string& target = *read;
        const std::string folder = splitPath(path).first;
        path = target.front() == '/' || folder == "." ? target : folder + "/" + target;
    }
    return Failure{ELOOP, "the link " + chosen + " cannot be followed: " + std::strerror(ELOOP)};
}

void moveLegacyCompanions() {
    Result<CataloguePaths> found = cataloguePaths();
    if (!found) return;
    CataloguePaths& paths = *found;
    const std::string ownHistory =
        beside(paths.directory, companionName(Companion::History, splitPath(paths.file).second));
    const std::string ownBackup =
        beside(paths.directory, companionName(Companion::Backup, splitPath(paths.file).second));
    bool moved = false;
    const std::string history = legacyCompanion(paths, Companion::History);
    // One rename moves the whole folder at once; rename would put a folder
    // over an empty one, so only where nothing has the new name.
    if (!history.empty() && isItself(history, isFolderMode) && nothingAt(ownHistory))
        moved = gOps.renameFile(history.c_str(), ownHistory.c_str()) == 0;
    // A backup a cut-off save left under the old name is the catalogue's too.
    const std::string backup = legacyCompanion(paths, Companion::Backup);
    if (!backup.empty() && isItself(backup, isFileMode) && nothingAt(ownBackup))
        moved = gOps.renameFile(backup.c_str(), ownBackup.c_str()) == 0 || moved;
    if (moved) gOps.syncDirectory(paths.directory.c_str());
}

CataloguePaths cataloguePathsByName() {
    return pathsIn(splitPath(gCatalogueFile).first, gCatalogueFile);
}

FileStamp stampOf(const struct stat& st) {
    FileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::int64_t>(st.st_size);
    stamp.seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    stamp.nanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    stamp.changeSeconds = static_cast<std::int64_t>(st.st_ctim.tv_sec);
    stamp.changeNanoseconds = static_cast<std::int64_t>(st.st_ctim.tv_nsec);
    return stamp;
}

Result<FileStamp> stampAt(const char* path) {
    struct stat st;
    if (gOps.statPath(path, &st) == 0) return stampOf(st);
    if (errno != ENOENT) return Failure::ofErrno(errno);
    FileStamp none;
    none.missing = true;
    return none;
}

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
    ops.statPath = [](const char* path, struct stat* st) { return ::stat(path, st); };
    ops.linkStatPath = [](const char* path, struct stat* st) { return ::lstat(path, st); };
    ops.statFile = [](int fd, struct stat* st) { return ::fstat(fd, st); };
    ops.lockFile = [](int fd, int operation) { return ::flock(fd, operation); };
    ops.readLinkAt = [](const char* path, char* buf, size_t n) { return ::readlink(path, buf, n); };
    ops.makeDirectory = [](const char* path, mode_t mode) { return ::mkdir(path, mode); };
    ops.listDirectory = listDirectoryNow;
    ops.checkAccess = [](const char* path, int mode) {
        return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS);
    };
    ops.duplicateFile = [](int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); };
    ops.truncateFile = [](int fd, off_t size) { return ::ftruncate(fd, size); };
    return ops;
}

FileOps& fileOps() {
    return gOps;
}

void useSystemFileOps() {
    gOps = systemFileOps();
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) gOps.closeFile(fd_);
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) gOps.closeFile(fd_);
}

int UniqueFd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

Status UniqueFd::close() {
    if (fd_ < 0) return Status::done();
    const int rc = gOps.closeFile(release());
    if (rc != 0 && errno != EINTR) return Failure::ofErrno(errno);
    return Status::done();
}

Status readAll(int fd, std::string& bytes, std::size_t expected, std::size_t limit) {
    const std::size_t start = bytes.size();
    std::size_t got = start;
    // Room for the expected bytes and one more, so the read that finds the
    // end needs no further room; never more than one byte past the limit.
    const std::size_t most = limit == SIZE_MAX ? SIZE_MAX : limit + 1;
    bytes.resize(got + std::min(std::max<std::size_t>(expected + 1, 4096), most));
    for (;;) {
        if (got - start > limit) {
            bytes.resize(start);
            return Failure::ofErrno(EFBIG);
        }
        if (got == bytes.size()) bytes.resize(start + std::min((got - start) * 2, most));
        const ssize_t n = gOps.readFile(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            bytes.resize(got);
            return Failure::ofErrno(error);
        }
        if (n == 0) {
            bytes.resize(got);
            return Status::done();
        }
        got += static_cast<std::size_t>(n);
    }
}

std::vector<std::string> namesAlongLinks(const std::string& path) {
    std::vector<std::string> names = {path};
    for (int hops = 0; hops < 40; ++hops) {
        const std::string& at = names.back();
        struct stat st;
        if (gOps.linkStatPath(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        const Result<std::string> target = readLink(at);
        if (!target || target->empty()) break;
        const std::string folder = splitPath(at).first;
        names.push_back(target->front() == '/' || folder == "." ? *target : folder + "/" + *target);
    }
    return names;
}

bool isCatalogueFile(const std::string& path) {
    const CataloguePaths named = cataloguePathsByName();
    std::vector<std::string> own = {named.file, named.backup, named.temporary, named.lock};
    std::vector<std::string> historyFolders = {named.history};
    if (const Result<CataloguePaths> paths = cataloguePaths()) {
        if (paths->throughLink) {
            own.push_back(paths->file);
            own.push_back(paths->temporary);
            own.push_back(paths->backup);
            own.push_back(paths->lock);
            historyFolders.push_back(paths->history);
        }
    }
    struct stat target;
    if (gOps.statPath(path.c_str(), &target) == 0) {
        for (const std::string& ownPath : own) {
            struct stat st;
            if (gOps.statPath(ownPath.c_str(), &st) == 0 && sameFile(st, target)) return true;
        }
    }
    // By name, for every name a link on the way leads to: a link to a
    // companion that is not there now would create it.
    for (const std::string& reached : namesAlongLinks(path)) {
        const auto [folder, name] = splitPath(reached);
        struct stat folderStat;
        if (gOps.statPath(folder.c_str(), &folderStat) != 0) continue;
        // Nothing inside the history folder is anyone else's to write.
        for (const std::string& history : historyFolders) {
            struct stat st;
            if (gOps.statPath(history.c_str(), &st) == 0 && sameFile(st, folderStat)) return true;
        }
        for (const std::string& ownPath : own) {
            const auto [ownFolder, ownName] = splitPath(ownPath);
            struct stat ownFolderStat;
            if (name == ownName && gOps.statPath(ownFolder.c_str(), &ownFolderStat) == 0 &&
                sameFile(folderStat, ownFolderStat))
                return true;
        }
    }
    return false;
}

Result<UniqueFd> openFileRetrying(const char* path, int flags, mode_t mode) {
    int fd;
    do {
        fd = gOps.openFile(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Failure::ofErrno(errno);
    return UniqueFd(fd);
}

Result<WholeFile> readRegularFile(const UniqueFd& fd, std::size_t limit) {
    struct stat st;
    if (gOps.statFile(fd.get(), &st) != 0) return Failure::ofErrno(errno);
    if (S_ISDIR(st.st_mode)) return Failure::ofErrno(EISDIR);
    if (!S_ISREG(st.st_mode)) return Failure::because("not a regular file");
    if (static_cast<std::uint64_t>(st.st_size) > limit) return Failure::ofErrno(EFBIG);
    WholeFile file;
    file.stamp = stampOf(st);
    file.mode = st.st_mode & 07777;
    if (Status read = readAll(fd.get(), file.bytes, static_cast<std::size_t>(st.st_size), limit);
        !read)
        return read.failure();
    return file;
}

Result<WholeFile> readRegularFile(const std::string& path, std::size_t limit) {
    Result<UniqueFd> fd =
        openFileRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (!fd) return fd.failure();
    return readRegularFile(*fd, limit);
}

Status writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = gOps.writeFile(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Failure::ofErrno(errno);
        }
        if (n == 0) return Failure::ofErrno(EIO);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return Status::done();
}

bool folderWritable(const std::string& folder) {
    return gOps.checkAccess(folder.c_str(), W_OK | X_OK) == 0;
}

Status writeNewFile(const char* path, std::string_view bytes, std::optional<mode_t> mode,
                    UniqueFd* kept) {
    Result<UniqueFd> opened =
        openFileRetrying(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (!opened) return opened.status();
    UniqueFd& fd = *opened;

    Status done = writeAll(fd.get(), bytes);
    if (done && mode && gOps.changeMode(fd.get(), *mode) != 0) done = Failure::ofErrno(errno);
    if (done && gOps.syncFile(fd.get()) != 0) done = Failure::ofErrno(errno);
    UniqueFd copy;
    if (done && kept != nullptr) {
        copy = UniqueFd(gOps.duplicateFile(fd.get()));
        if (!copy) done = Failure::ofErrno(errno);
    }
    // A failed close may mean data never reached the disk.
    if (Status closed = fd.close(); done && !closed) done = closed;
    if (!done) {
        copy = UniqueFd();
        gOps.removeFile(path);
        return done;
    }
    if (kept != nullptr) *kept = std::move(copy);
    return Status::done();
}

Status replaceFileAtomically(const std::string& target, const std::string& temporary,
                             const std::string& folder, std::string_view bytes,
                             std::optional<mode_t> mode) {
    gOps.removeFile(temporary.c_str());
    if (Status written = writeNewFile(temporary.c_str(), bytes, mode); !written) return written;
    if (gOps.renameFile(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        gOps.removeFile(temporary.c_str());
        return Failure::ofErrno(error);
    }
    if (gOps.syncDirectory(folder.c_str()) != 0) return Failure::ofErrno(errno);
    return Status::done();
}

}  // namespace korvanel
