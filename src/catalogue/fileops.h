/*
 * The file operations the catalogue store uses, gathered in one replaceable
 * table so that tests can make any one of them fail (or stop the process) at
 * a chosen moment. The program always runs with the POSIX calls.
 *
 * On top of the table: reading a whole file, and writing a whole new file
 * durably (created exclusively, written in full, given its mode, flushed to
 * disk and closed; removed again when any of this fails). Every procedure
 * gives 0 or the errno of the step that failed.
 */
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/stamp.h"

namespace korvanel {

// The default catalogue, the name the old one bears while a save puts the new
// one in place, and where a save writes the new one before it takes the name.
inline constexpr const char* kCatalogueFile = "videos.dat";
inline constexpr const char* kBackupFile = "viddat.bak";
inline constexpr const char* kTemporaryFile = "videos.dat.tmp";

// The catalogue the program works on, as the user named it (relative or
// absolute, possibly a link): videos.dat unless another file is chosen.
// Every message names it so.
void chooseCatalogueFile(std::string path);
const std::string& catalogueFile();
// Why the chosen catalogue's folder cannot hold it (it does not exist, or is
// not a folder, or the name itself names a folder: "shelf/", "."); nullopt
// when it can.
std::optional<std::string> missingCatalogueFolder();

// The catalogue's companions, named after it: for videos.dat the backup is
// viddat.bak, for any other name N it is N.bak, and the temporary file, the
// lock file and the history folder are N.tmp, N.lock and N.history (the
// lock of a catalogue reached through links is named after the file at
// their end).
enum class Companion { Backup, Temporary, Lock, History };
std::string companionName(Companion which);

// The files a save works with. Normally the catalogue itself and its
// companions beside it; when the catalogue is a symbolic link, the file it
// leads to, with the companions beside that file, so the link is kept and
// the save reaches the folder it points into.
struct CataloguePaths {
    std::string directory = ".";  // the folder flushed after a rename
    std::string file = kCatalogueFile;
    std::string temporary = kTemporaryFile;
    std::string backup = kBackupFile;
    std::string lock = "videos.dat.lock";
    std::string history = "videos.dat.history";
    bool throughLink = false;
};

// The folder part ("." for a bare name) and the name part of a path.
std::pair<std::string, std::string> splitPath(const std::string& path);
// What a name holds when that is neither missing nor a regular file ("a
// directory", "a symbolic link", "not a regular file").
std::optional<std::string> notAFile(const std::string& path);

FileStamp stampOf(const struct stat& st);
// The stamp of what path leads to (missing when nothing is there); nullopt,
// errno set, when it cannot be looked at.
std::optional<FileStamp> stampAt(const char* path);

// What the symbolic link at path holds, as it was written; nullopt (errno
// set) when it cannot be read.
std::optional<std::string> readLink(const std::string& path);

// Where the catalogue leads; the file at the end may be missing. nullopt, with
// the reason in problem, when the links loop or cannot be read.
std::optional<CataloguePaths> cataloguePaths(std::string* problem);

struct FileOps {
    std::function<int(const char* path, int flags, mode_t mode)> openFile;
    std::function<ssize_t(int fd, void* buf, size_t n)> readFile;
    std::function<ssize_t(int fd, const void* buf, size_t n)> writeFile;
    std::function<int(int fd, mode_t mode)> changeMode;
    std::function<int(int fd)> syncFile;
    std::function<int(int fd)> closeFile;
    std::function<int(const char* from, const char* to)> linkFile;
    std::function<int(const char* from, const char* to)> renameFile;
    std::function<int(const char* path)> removeFile;
    // Flushes the directory's entries (names made, renamed or removed).
    std::function<int(const char* dir)> syncDirectory;
    // What a name leads to (statPath), what it is itself (linkStatPath), what
    // an open file is (statFile).
    std::function<int(const char* path, struct stat* st)> statPath;
    std::function<int(const char* path, struct stat* st)> linkStatPath;
    std::function<int(int fd, struct stat* st)> statFile;
    // flock()
    std::function<int(int fd, int operation)> lockFile;
    std::function<int(const char* path, mode_t mode)> makeDirectory;
    // The names in a folder ("." and ".." left out), in the order it gives them.
    std::function<int(const char* path, std::vector<std::string>* names)> listDirectory;
};

// The table in use; tests replace members and restore it afterwards.
FileOps& fileOps();
FileOps systemFileOps();
void useSystemFileOps();

// Reads everything from fd (retrying interrupted reads) onto the end of
// bytes; expected, the size the file is thought to have, sizes the buffer.
// EFBIG, with nothing added, as soon as there are more than limit bytes.
int readAll(int fd, std::string& bytes, std::size_t expected = 0, std::size_t limit = SIZE_MAX);

// Opens path through the file operations, trying again after an interrupted
// try; -1 with errno as the open left it on failure.
int openFileRetrying(const char* path, int flags, mode_t mode = 0);

// Writes every byte to fd through the file operations, again after an
// interrupted write; 0 or the error (a write that takes nothing is EIO rather
// than a reason to try for ever).
int writeAll(int fd, std::string_view bytes);

// The names a write to path reaches: path itself and, while the name is a
// symbolic link, the name it holds (relative to the link's folder), whether
// or not anything is at the end; as many links as the system itself follows.
std::vector<std::string> namesAlongLinks(const std::string& path);

// True when path names the catalogue file or one of the save's or the lock's
// own files: by name (the same name in the same folder, whether or not the
// file is there now, since a save makes and removes them) and as files
// (device and inode), so no spelling or link of the name can turn a report
// or an export into the catalogue's overwriting or have the next save
// delete it.
bool isCatalogueFile(const std::string& path);

// Creates path exclusively and writes bytes to it durably; mode, when given,
// is set on the file before it is flushed. With kept, a descriptor of the
// new file is left open there on success (for its stamp, whatever its name
// leads to later), -1 otherwise.
int writeNewFile(const char* path, std::string_view bytes, std::optional<mode_t> mode,
                 int* kept = nullptr);

}  // namespace korvanel
