/*
 * The history commands (see history.h).
 *
 * A version's line says what made the save that replaced it and what that
 * save changed, found by comparing its entries with those of the version
 * after it (for the newest, the catalogue now): record lines only in the
 * later one were added, those only in the earlier one deleted, as many of
 * both as pair up changed, and the same lines in another order were sorted.
 * The entries are read by the catalogue's own reading rules; record lines
 * are shown as the screen shows titles. A catalogue that is a folder, and a
 * history folder that cannot be listed, are refused with the reason; what
 * the history folder holds that is not a version is named on standard
 * error.
 *
 * An undo or a restore first keeps the catalogue it replaces as the newest
 * version; when that cannot be done it refuses and changes nothing.
 */
#include "commands/history.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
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
#include "console/cp437.h"
#include "console/visible.h"

namespace korvanel {

namespace {

// What a stale backup's line says made it.
constexpr const char* kCutOffSave = "a save cut off";

// A whole regular file's bytes; the reason when it cannot be read.
Result<std::string> fileBytes(const std::string& path) {
    Result<WholeFile> file = readRegularFile(path);
    if (!file) return file.failure();
    return std::move(file->bytes);
}

std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string noVersionsMessage() {
    return "No earlier version of " + catalogueFile() + " is kept.";
}

// What made the save that replaced version v, as its line says it.
std::string madeByOf(const KeptVersion& v) {
    return v.staleBackup ? std::string(kCutOffSave) : v.madeBy;
}

// "add: 1 added", or the change alone when what made it is not known.
std::string changeText(const std::string& madeBy, const EntryChange& change) {
    const std::string summary = changeSummary(change);
    return madeBy.empty() ? summary : madeBy + ": " + summary;
}

// A record line as the screen shows it.
std::string shownLine(const std::string& line) {
    return visibleText(cp437::glyphText(line));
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

// The versions kept, or why the history cannot be listed; what was passed
// over is said on standard error.
Result<KeptHistory> versionsOrWhy(const CataloguePaths& paths) {
    Result<KeptHistory> kept = keptVersions(paths);
    if (!kept) {
        return Failure{kept.error(), "Could not read the history of " + catalogueFile() + " in " +
                                         paths.history + ": " + kept.message()};
    }
    for (const std::string& skipped : kept->skipped)
        complain("skipped " + visibleText(paths.history + "/" + skipped));
    return kept;
}

// The version's place in the history, from its digits; 0 when it is past
// any history there can be.
std::size_t placeOf(const std::string& digits) {
    return digits.size() > 9 ? 0 : static_cast<std::size_t>(std::stoul(digits));
}

Failure noSuchVersion(const std::string& version, std::size_t kept) {
    return Failure::because("There is no version " + version + " of " + catalogueFile() +
                            ": the history holds " + counted(kept, "version", "versions") +
                            " (see korvanel history).");
}

// The record lines of each version and of the catalogue now, the catalogue
// first (nullopt for a file that cannot be read, with its reason).
struct Readings {
    std::optional<std::vector<std::string>> now;
    std::vector<Result<std::vector<std::string>>> versions;
};

Readings readEntries(const CataloguePaths& paths, const std::vector<KeptVersion>& versions,
                     std::size_t upTo) {
    Readings r;
    if (Result<std::string> now = fileBytes(paths.file)) r.now = entryLines(std::move(*now));
    for (std::size_t i = 0; i < upTo && i < versions.size(); ++i) {
        Result<std::string> bytes = readVersion(versions[i]);
        if (bytes) {
            r.versions.emplace_back(entryLines(std::move(*bytes)));
        } else {
            r.versions.emplace_back(bytes.failure());
        }
    }
    return r;
}

// The entries after version i's save: the next newer version's, or the
// catalogue's now; nullopt when that cannot be read.
const std::vector<std::string>* laterThan(const Readings& r, std::size_t i) {
    if (i == 0) return r.now ? &*r.now : nullptr;
    const Result<std::vector<std::string>>& later = r.versions[i - 1];
    return later ? &*later : nullptr;
}

// history --show N: what the save that replaced version N changed, entry by
// entry.
int showVersion(const CataloguePaths& paths, const std::vector<KeptVersion>& versions,
                const std::string& number) {
    const std::size_t place = placeOf(number);
    if (place == 0 || place > versions.size())
        return failed(noSuchVersion(number, versions.size()));
    const Readings r = readEntries(paths, versions, place);
    const KeptVersion& v = versions[place - 1];
    const Result<std::vector<std::string>>& entries = r.versions[place - 1];
    if (!entries)
        return failed(
            Failure{entries.error(), "Could not read " + v.path + ": " + entries.message()});
    const std::vector<std::string>* later = laterThan(r, place - 1);
    if (later == nullptr) {
        return failed(Failure::because("Could not read what replaced version " + number + " of " +
                                       catalogueFile()));
    }
    const EntryChange change = compareEntries(*entries, *later);
    std::string text = "Version " + number + " (" + counted(entries->size(), "entry", "entries") +
                       "), replaced at " + localTimeText(v.replacedAt) + " by " +
                       changeText(madeByOf(v), change) + "\n";
    for (const std::string& line : change.added) text += "  added    " + shownLine(line) + "\n";
    for (const std::string& line : change.deleted) text += "  deleted  " + shownLine(line) + "\n";
    for (const auto& [before, after] : change.changed) {
        text += "  changed  " + shownLine(before) + "\n";
        text += "       to  " + shownLine(after) + "\n";
    }
    return say(text).ok() ? 0 : kExitFailure;
}

}  // namespace

int historyCommand(const cli::HistoryOptions& options) {
    const Result<CataloguePaths> paths = pathsOrWhy();
    if (!paths) return failed(paths.failure());
    const Result<KeptHistory> kept = versionsOrWhy(*paths);
    if (!kept) return failed(kept.failure());
    const std::vector<KeptVersion>& versions = kept->versions;
    if (versions.empty()) {
        if (!options.show.empty()) return failed(Failure::because(noVersionsMessage()));
        return say(noVersionsMessage() + "\n").ok() ? 0 : kExitFailure;
    }
    if (!options.show.empty()) return showVersion(*paths, versions, options.show);
    const Readings r = readEntries(*paths, versions, versions.size());
    std::string listing;
    for (std::size_t i = 0; i < versions.size(); ++i) {
        const KeptVersion& v = versions[i];
        std::string line = std::to_string(v.number);
        line.insert(0, line.size() < 3 ? 3 - line.size() : 0, ' ');
        line += "  " + localTimeText(v.replacedAt) + "  ";
        const Result<std::vector<std::string>>& entries = r.versions[i];
        if (!entries) {
            line += "cannot be read: " + entries.message();
        } else {
            line += counted(entries->size(), "entry", "entries");
            // Each version is compared with the one that replaced it.
            if (const std::vector<std::string>* later = laterThan(r, i))
                line += "  " + changeText(madeByOf(v), compareEntries(*entries, *later));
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
    const Result<KeptHistory> kept = versionsOrWhy(*paths);
    if (!kept) return failed(kept.failure());
    const std::vector<KeptVersion>& versions = kept->versions;
    if (versions.empty()) return failed(Failure::because(noVersionsMessage()));
    const std::size_t place = placeOf(options.version);
    if (place == 0 || place > versions.size())
        return failed(noSuchVersion(options.version, versions.size()));
    const KeptVersion& chosen = versions[place - 1];
    Result<std::string> bytes = readVersion(chosen);
    if (!bytes)
        return failed(
            Failure{bytes.error(), "Could not read " + chosen.path + ": " + bytes.message()});
    // A catalogue a cut-off save left only as its backup is put back first,
    // as every start does, so that it is the catalogue kept below.
    if (struct stat st; fileOps().linkStatPath(paths->file.c_str(), &st) != 0 && errno == ENOENT) {
        const auto table = std::make_unique<Table>();
        if (const Status loaded = loadCatalogue(*table); !loaded) return failed(loaded.failure());
    }
    const std::string madeBy = place == 1 ? std::string("undo") : "restore " + options.version;
    const std::string refused =
        place == 1 ? "Could not undo" : "Could not restore version " + options.version;

    // What is taken back: the saves since the version chosen.
    std::vector<std::string> before;
    if (Result<std::string> now = fileBytes(paths->file)) before = entryLines(std::move(*now));
    std::string madeSince;
    for (std::size_t i = 0; i < place; ++i) {
        const std::string what = madeByOf(versions[i]);
        if (what.empty()) continue;
        madeSince = what + (madeSince.empty() ? "" : ", " + madeSince);
    }

    // The catalogue now is kept before anything is put in its place.
    const Status keptNow = keepCatalogueNow(*paths, madeBy);
    if (!keptNow)
        return failed(Failure{keptNow.error(),
                              refused + ": " + keptNow.message() + ". Nothing was changed."});
    const auto table = std::make_unique<Table>();
    // The catalogue now is read as every start reads it, so the save knows
    // it and refuses if another program changes it meanwhile.
    if (const Status loaded = loadCatalogue(*table); !loaded) {
        forgetKeptCatalogue();
        return failed(loaded.failure());
    }
    const Status saved = writeCatalogue(*table, *bytes, madeBy);
    if (!saved) forgetKeptCatalogue();
    if (changedOnDisk(saved)) {
        return failed(Failure::because(
            catalogueFile() +
            " was changed by another program while the restore ran. Nothing was restored."));
    }
    if (!saved) return failed(saved.failure());
    if (std::optional<std::string> problem = takeHistoryProblem()) complain(*problem);
    const std::vector<std::string> restored = entryLines(std::move(*bytes));
    std::string takenBack = changeSummary(compareEntries(restored, before));
    if (place == 1 && !madeSince.empty()) {
        takenBack = madeSince + ": " + takenBack;
    } else if (place > 1) {
        takenBack = counted(place, "save", "saves") +
                    (madeSince.empty() ? "" : " (" + madeSince + ")") + ": " + takenBack;
    }
    return doneAndSaid("Restored " + catalogueFile() + " as it was before the save of " +
                       localTimeText(chosen.replacedAt) + " (" +
                       counted(restored.size(), "entry", "entries") + "), taking back " +
                       takenBack + ".\n");
}

}  // namespace korvanel
