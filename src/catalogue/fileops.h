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

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvanel {

// Where a save writes the new catalogue before it takes the name videos.dat.
inline constexpr const char* kTemporaryFile = "videos.dat.tmp";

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
};

// The table in use; tests replace members and restore it afterwards.
FileOps& fileOps();
FileOps systemFileOps();
void useSystemFileOps();

// Reads everything from fd (retrying interrupted reads) onto the end of
// bytes; expected, the size the file is thought to have, sizes the buffer.
int readAll(int fd, std::string& bytes, std::size_t expected = 0);

// True when path names the catalogue file or one of the save's own files,
// compared as files (device and inode), so no spelling or link of the name
// can turn an output file into the catalogue's overwriting.
bool isCatalogueFile(const std::string& path);

// Creates path exclusively and writes bytes to it durably; mode, when given,
// is set on the file before it is flushed.
int writeNewFile(const char* path, std::string_view bytes, std::optional<mode_t> mode);

}  // namespace korvanel
