/*
 * Every call the program makes on the file system, gathered in one
 * replaceable table so that tests can make any one of them fail (or stop the
 * process) at a chosen moment. The program always runs with the POSIX calls;
 * nothing outside this module calls the file system itself (a test reads the
 * source for such calls).
 *
 * On top of the table: a descriptor that closes itself, reading a whole
 * regular file, writing a whole new file durably (created exclusively,
 * written in full, given its mode, flushed to disk and closed; removed again
 * when any of this fails), and replacing a file by one such new file renamed
 * over it. Every procedure that can fail gives a Status or a Result, whose
 * failure carries the errno of the step that failed.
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
#include "failure.h"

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
// Whether the chosen catalogue's folder can hold it; the failure says why not
// (it does not exist, or is not a folder, or the name itself names a folder:
// "shelf/", ".").
Status catalogueFolderReady();

// The companions of the catalogue named name (the last part of a path): for
// videos.dat the backup is viddat.bak, for any other name N it is N.bak, and
// the temporary file, the lock file and the history folder are N.tmp, N.lock
// and N.history. The one place these names are made.
enum class Companion { Backup, Temporary, Lock, History };
std::string companionName(Companion which, std::string_view name);

// The files a save works with. Normally the catalogue itself and its
// companions beside it; when the catalogue is a symbolic link, the file it
// leads to, with the companions beside that file and named after it, so the
// link is kept, the save reaches the folder it points into, and one real
// file has one set of companions whatever name leads to it (messages still
// name the catalogue as the user gave it).
struct CataloguePaths {
    std::string directory;  // the folder flushed after a rename
    std::string file;
    std::string temporary;
    std::string backup;
    std::string lock;
    std::string history;
    bool throughLink = false;
};

// The folder part ("." for a bare name) and the name part of a path.
std::pair<std::string, std::string> splitPath(const std::string& path);
// What a name holds when that is neither missing nor a regular file ("a
// directory", "a symbolic link", "not a regular file").
std::optional<std::string> notAFile(const std::string& path);

FileStamp stampOf(const struct stat& st);
// The stamp of what path leads to (missing when nothing is there), unless it
// cannot be looked at.
Result<FileStamp> stampAt(const char* path);

// What the symbolic link at path holds, as it was written.
Result<std::string> readLink(const std::string& path);

// Where the catalogue leads; the file at the end may be missing. A failure
// when the links loop or cannot be read ("the link L cannot be followed: ...").
Result<CataloguePaths> cataloguePaths();
// Companions of a catalogue reached through a link were once named after
// the link's name, beside the target (store/videos.dat.history for
// videos.dat -> store/films.dat). Until they are moved, cataloguePaths gives
// such a history folder for reading when the file has none of its own under
// the new name. Moves them to the file's own names, a folder by one rename:
// only where the old names' own file does not stand beside the target (else
// they are that file's) and nothing has the new name yet (else both are left
// as they are, and the file's own is the one used). Called by the holder of
// the lock, once it holds it; what cannot be moved stays where it is.
void moveLegacyCompanions();
// The catalogue's files by the name it was given, its links not followed:
// where its companions are looked for when the links cannot be.
CataloguePaths cataloguePathsByName();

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
    // readlink(): the bytes the link holds, no NUL added.
    std::function<ssize_t(const char* path, char* buf, size_t n)> readLinkAt;
    std::function<int(const char* path, mode_t mode)> makeDirectory;
    // The names in a folder ("." and ".." left out), in the order it gives them.
    std::function<int(const char* path, std::vector<std::string>* names)> listDirectory;
    // faccessat() with the effective ids: may this process do mode to path.
    std::function<int(const char* path, int mode)> checkAccess;
    // A second descriptor of fd's open file, closed on exec.
    std::function<int(int fd)> duplicateFile;
    // ftruncate(): cuts an open file back to size bytes.
    std::function<int(int fd, off_t size)> truncateFile;
};

// The table in use; tests replace members and restore it afterwards.
FileOps& fileOps();
FileOps systemFileOps();
void useSystemFileOps();

// An open descriptor, closed through the table when it goes (a close whose
// failure matters is made by close(), which says how it went).
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release();
    // Closes it now; the failure of the close (an interrupted one is not).
    Status close();

  private:
    int fd_ = -1;
};

// Reads everything from fd (retrying interrupted reads) onto the end of
// bytes; expected, the size the file is thought to have, sizes the buffer.
// EFBIG, with nothing added, as soon as there are more than limit bytes.
Status readAll(int fd, std::string& bytes, std::size_t expected = 0, std::size_t limit = SIZE_MAX);

// A whole regular file: its bytes, and what it was as it was opened (its
// stamp, taken before the read so that a change made while it runs shows
// later; its permissions).
struct WholeFile {
    std::string bytes;
    FileStamp stamp;
    mode_t mode = 0;
};
// Reads the regular file at path whole (opened without waiting, should it be
// a FIFO). EISDIR for a folder, "not a regular file" for anything else that
// is not one, EFBIG when it holds more than limit bytes.
Result<WholeFile> readRegularFile(const std::string& path, std::size_t limit = SIZE_MAX);
// The same, of a file already open at fd.
Result<WholeFile> readRegularFile(const UniqueFd& fd, std::size_t limit = SIZE_MAX);

// Opens path through the file operations, trying again after an interrupted
// try.
Result<UniqueFd> openFileRetrying(const char* path, int flags, mode_t mode = 0);

// Writes every byte to fd through the file operations, again after an
// interrupted write (a write that takes nothing is EIO rather than a reason
// to try for ever).
Status writeAll(int fd, std::string_view bytes);

// Whether this process may make and remove names in folder.
bool folderWritable(const std::string& folder);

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
// leads to later).
Status writeNewFile(const char* path, std::string_view bytes, std::optional<mode_t> mode,
                    UniqueFd* kept = nullptr);

// Puts bytes in place of the file at target (or where nothing is yet) so that
// a reader finds the old file or the new one, never part of one: a stale
// temporary is removed, the bytes go durably to the new file temporary
// (given mode, when there is one), which is renamed to target, and folder,
// which holds both, is flushed. The temporary is removed again on failure.
Status replaceFileAtomically(const std::string& target, const std::string& temporary,
                             const std::string& folder, std::string_view bytes,
                             std::optional<mode_t> mode);

}  // namespace korvanel
