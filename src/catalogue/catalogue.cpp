/*
 * Loading "videos.dat" into a table (see catalogue.h).
 *
 * The file is read whole (one read of the size it has, and the read that
 * finds its end) and its bytes become the table's load buffer, where the
 * table cuts them into lines (see table.h for the reading rules).
 *
 * A missing file is restored from "viddat.bak" when a cut-off save left only
 * that (and that is a regular file), and is otherwise created holding the
 * sentinel line; a videos.dat that links to nothing is refused. The bytes
 * from the first Ctrl-Z on are never read but kept for the next save. Any other
 * failure is given back to the caller as a message naming the file and the
 * reason (start-up ends the program with it): going on with an empty table
 * would let the next save overwrite a catalogue that could not be read.
 * An end the user asks for during a long load is taken between lines.
 */
#include "catalogue/catalogue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "catalogue/fileops.h"
#include "console/console.h"

namespace korvanel {

namespace {

constexpr const char* kSentinelBytes = "  000000Begin\r\n";

std::string failureOf(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// Gives the name back to the previous catalogue a save left behind.
std::optional<std::string> restoreFromBackup(const CataloguePaths& paths) {
    FileOps& ops = fileOps();
    if (ops.renameFile(paths.backup.c_str(), paths.file.c_str()) != 0) {
        return failureOf(
            "Could not restore " + catalogueFile() + " from " + splitPath(paths.backup).second,
            errno);
    }
    ops.syncDirectory(paths.directory.c_str());
    return std::nullopt;
}

// videos.dat, or the file it links to, is missing: a save cut off left the
// catalogue in viddat.bak (restored only from a regular file, as only a
// regular file was ever put there), or there is none yet and a new one is
// made. A link to nothing is refused: its target is most likely on a drive
// that is not mounted, and a new catalogue would hide it.
std::optional<std::string> replaceMissingCatalogue() {
    std::string problem;
    const std::optional<CataloguePaths> paths = cataloguePaths(&problem);
    if (!paths) return "Could not open " + catalogueFile() + ": " + problem;
    if (const std::optional<std::string> kind = notAFile(paths->backup)) {
        return catalogueFile() + " is missing, and " + paths->backup +
               ", which could hold the catalogue, is " + *kind +
               ". Move it away to start a new catalogue.";
    }
    struct stat backup;
    if (fileOps().linkStatPath(paths->backup.c_str(), &backup) == 0) {
        return restoreFromBackup(*paths);
    }
    if (paths->throughLink) {
        return catalogueFile() + " is a link to " + readLink(catalogueFile()).value_or("") +
               ", which does not exist (is its drive mounted?). Nothing was created.";
    }
    return createMissingCatalogue();
}

// Opens videos.dat for reading (without waiting, should it be a FIFO),
// restoring or creating it when it is missing and that is wanted.
int openCatalogue(bool createMissing, std::string* failure) {
    for (int attempt = 0;; ++attempt) {
        const int fd =
            openFileRetrying(catalogueFile().c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0) return fd;
        if (errno != ENOENT || attempt > 0 || !createMissing) {
            *failure = failureOf("Could not open " + catalogueFile(), errno);
            return -1;
        }
        if (std::optional<std::string> problem = replaceMissingCatalogue()) {
            *failure = std::move(*problem);
            return -1;
        }
    }
}

// The bytes of videos.dat, or why they cannot be had; the stamp of what was
// read goes to loadedFile.
std::optional<std::string> readCatalogueBytes(bool createMissing, std::string* failure,
                                              std::optional<FileStamp>& loadedFile) {
    FileOps& ops = fileOps();
    const int fd = openCatalogue(createMissing, failure);
    if (fd < 0) return std::nullopt;
    struct stat st;
    int error = 0;
    if (ops.statFile(fd, &st) != 0) {
        error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
        ops.closeFile(fd);
        *failure = "Could not read " + catalogueFile() + ": not a regular file";
        return std::nullopt;
    }
    std::string bytes;
    if (error == 0) error = readAll(fd, bytes, static_cast<std::size_t>(st.st_size));
    // Taken before the read: a change made while it runs shows at the save.
    if (error == 0) loadedFile = stampOf(st);
    ops.closeFile(fd);
    if (error != 0) {
        *failure = failureOf("Could not read " + catalogueFile(), error);
        return std::nullopt;
    }
    return bytes;
}

// Reads videos.dat into the table; the failure when it cannot.
Status load(Table& table, bool createMissing) {
    std::string failure;
    std::optional<std::string> bytes =
        readCatalogueBytes(createMissing, &failure, table.loadedFile);
    if (!bytes) return Failure::because(std::move(failure));
    loadFromBytes(table, std::move(*bytes), checkEndRequest);
    return Status::done();
}

}  // namespace

Status loadCatalogue(Table& table) {
    return load(table, true);
}

Status loadExistingCatalogue(Table& table) {
    return load(table, false);
}

// Creates the file through a temporary name, so that a failure (a full disk)
// leaves no partial catalogue behind.
std::optional<std::string> createMissingCatalogue() {
    FileOps& ops = fileOps();
    const CataloguePaths paths = cataloguePaths(nullptr).value_or(CataloguePaths());
    const char* temporary = paths.temporary.c_str();
    ops.removeFile(temporary);
    int error = writeNewFile(temporary, kSentinelBytes, std::nullopt);
    if (error == 0 && ops.renameFile(temporary, paths.file.c_str()) != 0) {
        error = errno;
        ops.removeFile(temporary);
    }
    if (error == 0 && ops.syncDirectory(paths.directory.c_str()) != 0) error = errno;
    if (error != 0) return failureOf("Could not create " + catalogueFile(), error);
    return std::nullopt;
}

}  // namespace korvanel
