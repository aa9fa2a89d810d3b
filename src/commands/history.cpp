/*
 * The history commands (see versions.h).
 *
 * A version's line says what the save that replaced it changed, found by
 * comparing its entries with those of the version after it (for the newest,
 * the catalogue now): record lines only in the later one were added, those
 * only in the earlier one deleted, as many of both as pair up changed, and
 * the same lines in another order were sorted. The entries are read by the
 * catalogue's own reading rules. A catalogue that is a folder, and a history
 * folder that cannot be listed, are refused with the reason.
 */
#include "commands/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/fileops.h"
#include "catalogue/history.h"
#include "catalogue/lock.h"
#include "catalogue/save.h"
#include "catalogue/table.h"
#include "commands/messages.h"
#include "console/console.h"

namespace korvanel {

namespace {

// A whole regular file's bytes; the reason when it cannot be read.
Result<std::string> fileBytes(const std::string& path) {
    Result<WholeFile> file = readRegularFile(path);
    if (!file) return file.failure();
    return std::move(file->bytes);
}

std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What a save that turned the entries before into those after changed.
std::string changeBetween(const std::vector<std::string>& before,
                          const std::vector<std::string>& after) {
    if (before == after) return "no change";
    std::vector<std::string> a = before;
    std::vector<std::string> b = after;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::vector<std::string> gone;
    std::vector<std::string> come;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(gone));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(come));
    if (gone.empty() && come.empty()) return "sorted";
    const std::size_t changed = std::min(gone.size(), come.size());
    std::string text;
    const auto add = [&](std::size_t n, const char* what) {
        if (n == 0) return;
        if (!text.empty()) text += ", ";
        text += std::to_string(n) + " " + what;
    };
    add(come.size() - changed, "added");
    add(gone.size() - changed, "deleted");
    add(changed, "changed");
    return text;
}

std::string noVersionsMessage() {
    return "No earlier version of " + catalogueFile() + " is kept.";
}

// The catalogue's paths, or why they cannot be used: the links loop, or the
// catalogue is a folder.
Result<CataloguePaths> pathsOrWhy() {
    Result<CataloguePaths> paths = cataloguePaths();
    if (!paths)
        return Failure{paths.error(), "Could not open " + catalogueFile() + ": " + paths.message()};
    struct stat st;
    if (fileOps().statPath(paths->file.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return Failure{
            EISDIR, "Could not read " + catalogueFile() + ": " + Failure::ofErrno(EISDIR).message};
    return std::move(*paths);
}

// The versions kept, or why the history cannot be listed.
Result<std::vector<KeptVersion>> versionsOrWhy(const CataloguePaths& paths) {
    Result<std::vector<KeptVersion>> versions = keptVersions(paths);
    if (!versions) {
        return Failure{versions.error(), "Could not read the history of " + catalogueFile() +
                                             " in " + paths.history + ": " + versions.message()};
    }
    return versions;
}

// The version's place in the history, from its digits; 0 when it is past
// any history there can be.
std::size_t placeOf(const std::string& digits) {
    return digits.size() > 9 ? 0 : static_cast<std::size_t>(std::stoul(digits));
}

}  // namespace

int historyCommand(const cli::HistoryOptions&) {
    const Result<CataloguePaths> paths = pathsOrWhy();
    if (!paths) return failed(paths.failure());
    const Result<std::vector<KeptVersion>> kept = versionsOrWhy(*paths);
    if (!kept) return failed(kept.failure());
    const std::vector<KeptVersion>& versions = *kept;
    if (versions.empty()) return say(noVersionsMessage() + "\n").ok() ? 0 : kExitFailure;
    // Each version is compared with the one that replaced it: the catalogue
    // now for the newest (none, when it cannot be read).
    std::vector<std::string> later;
    bool laterKnown = false;
    if (Result<std::string> now = fileBytes(paths->file)) {
        later = entryLines(std::move(*now));
        laterKnown = true;
    }
    std::string listing;
    for (const KeptVersion& v : versions) {
        Result<std::string> bytes = fileBytes(v.path);
        std::string line = std::to_string(v.number);
        line.insert(0, line.size() < 3 ? 3 - line.size() : 0, ' ');
        line += "  " + localTimeText(v.replacedAt) + "  ";
        if (!bytes) {
            line += "cannot be read: " + bytes.message();
            laterKnown = false;
        } else {
            std::vector<std::string> entries = entryLines(std::move(*bytes));
            line += counted(entries.size(), "entry", "entries");
            if (laterKnown) line += "  " + changeBetween(entries, later);
            later = std::move(entries);
            laterKnown = true;
        }
        listing += line + "\n";
    }
    return say(listing).ok() ? 0 : kExitFailure;
}

int restoreCommand(const cli::RestoreOptions& options) {
    // Looked at before the lock, so that a catalogue that cannot be one gets
    // no lock file, and again once it is held, which may have moved the
    // history from an old name (moveLegacyCompanions).
    if (const Result<CataloguePaths> looked = pathsOrWhy(); !looked)
        return failed(looked.failure());
    if (Status locked = lockCatalogue(); !locked) return failed(locked.failure());
    const Result<CataloguePaths> paths = pathsOrWhy();
    if (!paths) return failed(paths.failure());
    const Result<std::vector<KeptVersion>> kept = versionsOrWhy(*paths);
    if (!kept) return failed(kept.failure());
    const std::vector<KeptVersion>& versions = *kept;
    if (versions.empty()) return failed(Failure::because(noVersionsMessage()));
    const std::size_t place = placeOf(options.version);
    if (place == 0 || place > versions.size()) {
        return failed(Failure::because("There is no version " + options.version + " of " +
                                       catalogueFile() + ": the history holds " +
                                       counted(versions.size(), "version", "versions") +
                                       " (see korvanel history)."));
    }
    const KeptVersion& chosen = versions[place - 1];
    Result<std::string> bytes = fileBytes(chosen.path);
    if (!bytes)
        return failed(
            Failure{bytes.error(), "Could not read " + chosen.path + ": " + bytes.message()});

    const auto table = std::make_unique<Table>();
    // The catalogue now is read as every start reads it, so the save knows
    // it and refuses if another program changes it meanwhile.
    if (const Status loaded = loadCatalogue(*table); !loaded) return failed(loaded.failure());
    const Status saved = writeCatalogue(*table, *bytes);
    if (changedOnDisk(saved)) {
        return failed(Failure::because(
            catalogueFile() +
            " was changed by another program while the restore ran. Nothing was restored."));
    }
    if (!saved) return failed(saved.failure());
    if (std::optional<std::string> problem = takeHistoryProblem()) complain(*problem);
    const std::size_t entries = entryLines(std::move(*bytes)).size();
    return doneAndSaid("Restored " + catalogueFile() + " as it was before the save of " +
                       localTimeText(chosen.replacedAt) + " (" +
                       counted(entries, "entry", "entries") + ").\n");
}

}  // namespace korvanel
