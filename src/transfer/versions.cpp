/*
 * The history commands (see versions.h).
 *
 * A version's line says what the save that replaced it changed, found by
 * comparing its entries with those of the version after it (for the newest,
 * the catalogue now): record lines only in the later one were added, those
 * only in the earlier one deleted, as many of both as pair up changed, and
 * the same lines in another order were sorted. The entries are read by the
 * catalogue's own reading rules.
 */
#include "transfer/versions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/fileops.h"
#include "catalogue/history.h"
#include "catalogue/lock.h"
#include "catalogue/save.h"
#include "console/console.h"
#include "state.h"

namespace korvanel {

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "korvanel: %s\n", message.c_str());
    return kExitFailure;
}

// A whole regular file's bytes; nullopt and the reason when it cannot be read.
std::optional<std::string> fileBytes(const std::string& path, std::string* reason) {
    const int fd = openFileRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return std::nullopt;
    }
    struct stat st;
    std::string bytes;
    int error = ::fstat(fd, &st) != 0 ? errno : 0;
    if (error == 0 && !S_ISREG(st.st_mode)) error = EINVAL;
    if (error == 0) error = readAll(fd, bytes, static_cast<std::size_t>(st.st_size));
    fileOps().closeFile(fd);
    if (error != 0) {
        *reason = error == EINVAL ? "not a regular file" : std::strerror(error);
        return std::nullopt;
    }
    return bytes;
}

// The record lines a catalogue's bytes hold, in order.
std::vector<std::string> entriesOf(std::string bytes) {
    const StateScope scope;
    loadFromBytes(std::move(bytes));
    std::vector<std::string> lines;
    for (int i = 1; i < state().lineCount; ++i)
        lines.emplace_back(state().Catalogue[static_cast<std::size_t>(i)].line.view());
    return lines;
}

std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What a save that turned the entries before into those after changed.
std::string changeBetween(const std::vector<std::string>& before,
                          const std::vector<std::string>& after) {
    return changeSummary(compareEntries(before, after));
}

std::string noVersionsMessage() {
    return "No earlier version of " + catalogueFile() + " is kept.";
}

// The catalogue's paths, or why they cannot be found.
std::optional<CataloguePaths> pathsOrSay() {
    std::string problem;
    std::optional<CataloguePaths> paths = cataloguePaths(&problem);
    if (!paths) fail("Could not open " + catalogueFile() + ": " + problem);
    return paths;
}

}  // namespace

int historyCommand() {
    const std::optional<CataloguePaths> paths = pathsOrSay();
    if (!paths) return kExitFailure;
    const Result<KeptHistory> kept = keptVersions(*paths);
    if (!kept) return fail("Could not read the history in " + paths->history + ": " + kept.message());
    const std::vector<KeptVersion>& versions = kept->versions;
    if (versions.empty()) {
        std::printf("%s\n", noVersionsMessage().c_str());
        return std::fflush(stdout) == 0 ? 0 : kExitFailure;
    }
    // Each version is compared with the one that replaced it: the catalogue
    // now for the newest (none, when it cannot be read).
    std::string reason;
    std::vector<std::string> later;
    bool laterKnown = false;
    if (std::optional<std::string> now = fileBytes(paths->file, &reason)) {
        later = entriesOf(std::move(*now));
        laterKnown = true;
    }
    for (const KeptVersion& v : versions) {
        Result<std::string> bytes = readVersion(v);
        std::string line = std::to_string(v.number);
        line.insert(0, line.size() < 3 ? 3 - line.size() : 0, ' ');
        line += "  " + localTimeText(v.replacedAt) + "  ";
        if (!bytes) {
            line += "cannot be read: " + bytes.message();
            laterKnown = false;
        } else {
            std::vector<std::string> entries = entriesOf(std::move(*bytes));
            line += counted(entries.size(), "entry", "entries");
            if (laterKnown) line += "  " + changeBetween(entries, later);
            later = std::move(entries);
            laterKnown = true;
        }
        std::printf("%s\n", line.c_str());
    }
    return std::fflush(stdout) == 0 ? 0 : kExitFailure;
}

int restoreCommand(int number) {
    if (std::optional<std::string> lock = lockCatalogue()) return fail(*lock);
    const std::optional<CataloguePaths> paths = pathsOrSay();
    if (!paths) return kExitFailure;
    const Result<KeptHistory> kept = keptVersions(*paths);
    if (!kept) return fail("Could not read the history in " + paths->history + ": " + kept.message());
    const std::vector<KeptVersion>& versions = kept->versions;
    if (versions.empty()) return fail(noVersionsMessage());
    if (number > static_cast<int>(versions.size())) {
        return fail("There is no version " + std::to_string(number) + " of " + catalogueFile() +
                    ": the history holds " + counted(versions.size(), "version", "versions") +
                    " (see korvanel history).");
    }
    const KeptVersion& chosen = versions[static_cast<std::size_t>(number - 1)];
    Result<std::string> bytes = readVersion(chosen);
    if (!bytes) return fail("Could not read " + chosen.path + ": " + bytes.message());

    const StateScope scope;
    // The catalogue now is read as every start reads it, so the save knows
    // it and refuses if another program changes it meanwhile.
    if (std::optional<std::string> failure = loadCatalogue()) return fail(*failure);
    const SaveResult saved =
        writeCatalogue(*bytes, number == 1 ? std::string("undo") : "restore " + std::to_string(number));
    if (saved.outcome == SaveOutcome::ChangedOnDisk)
        return fail(catalogueFile() +
                    " was changed by another program while the restore ran. Nothing was restored.");
    if (saved.outcome != SaveOutcome::Saved) return fail(saved.reason);
    if (std::optional<std::string> problem = takeHistoryProblem()) fail(*problem);
    const std::size_t entries = entriesOf(std::move(*bytes)).size();
    std::printf("Restored %s as it was before the save of %s (%s).\n", catalogueFile().c_str(),
                localTimeText(chosen.replacedAt).c_str(),
                counted(entries, "entry", "entries").c_str());
    return std::fflush(stdout) == 0 ? 0 : kExitFailure;
}

}  // namespace korvanel
