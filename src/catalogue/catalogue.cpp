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

// A failure of what, for the reason given.
Failure failureOf(const std::string& what, const Failure& reason) {
    return Failure{reason.error, what + ": " + reason.message};
}

// Gives the name back to the previous catalogue a save left behind.
Status restoreFromBackup(const CataloguePaths& paths) {
    FileOps& ops = fileOps();
    if (ops.renameFile(paths.backup.c_str(), paths.file.c_str()) != 0) {
        return failureOf(
            "Could not restore " + catalogueFile() + " from " + splitPath(paths.backup).second,
            Failure::ofErrno(errno));
    }
    ops.syncDirectory(paths.directory.c_str());
    return Status::done();
}

// videos.dat, or the file it links to, is missing: a save cut off left the
// catalogue in viddat.bak (restored only from a regular file, as only a
// regular file was ever put there), or there is none yet and a new one is
// made. A link to nothing is refused: its target is most likely on a drive
// that is not mounted, and a new catalogue would hide it.
Status replaceMissingCatalogue() {
    const Result<CataloguePaths> paths = cataloguePaths();
    if (!paths) return failureOf("Could not open " + catalogueFile(), paths.failure());
    if (const std::optional<std::string> kind = notAFile(paths->backup)) {
        return Failure::because(catalogueFile() + " is missing, and " + paths->backup +
                                ", which could hold the catalogue, is " + *kind +
                                ". Move it away to start a new catalogue.");
    }
    struct stat backup;
    if (fileOps().linkStatPath(paths->backup.c_str(), &backup) == 0) {
        return restoreFromBackup(*paths);
    }
    if (paths->throughLink) {
        const Result<std::string> target = readLink(catalogueFile());
        return Failure::because(catalogueFile() + " is a link to " + (target ? *target : "") +
                                ", which does not exist (is its drive mounted?). Nothing was "
                                "created.");
    }
    return createMissingCatalogue(*paths);
}

// Opens videos.dat for reading (without waiting, should it be a FIFO),
// restoring or creating it when it is missing and that is wanted.
Result<UniqueFd> openCatalogue(bool createMissing) {
    for (int attempt = 0;; ++attempt) {
        Result<UniqueFd> fd =
            openFileRetrying(catalogueFile().c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd) return fd;
        if (fd.error() != ENOENT || attempt > 0 || !createMissing)
            return failureOf("Could not open " + catalogueFile(), fd.failure());
        if (Status replaced = replaceMissingCatalogue(); !replaced) return replaced.failure();
    }
}

// Reads videos.dat into the table; the failure when it cannot.
Status load(Table& table, bool createMissing) {
    const Result<UniqueFd> fd = openCatalogue(createMissing);
    if (!fd) return fd.status();
    Result<WholeFile> file = readRegularFile(*fd);
    if (!file) return failureOf("Could not read " + catalogueFile(), file.failure());
    // Taken before the read: a change made while it runs shows at the save.
    table.loadedFile = file->stamp;
    loadFromBytes(table, std::move(file->bytes), checkEndRequest);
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
Status createMissingCatalogue(const CataloguePaths& paths) {
    if (Status made = replaceFileAtomically(paths.file, paths.temporary, paths.directory,
                                            kSentinelBytes, std::nullopt);
        !made)
        return failureOf("Could not create " + catalogueFile(), made.failure());
    return Status::done();
}

}  // namespace korvanel
