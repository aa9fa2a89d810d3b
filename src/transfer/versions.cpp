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

// The catalogue's paths, or why they cannot be found.
Result<CataloguePaths> pathsOrSay() {
    Result<CataloguePaths> paths = cataloguePaths();
    if (!paths) fail("Could not open " + catalogueFile() + ": " + paths.message());
    return paths;
}

}  // namespace

int historyCommand() {
    const Result<CataloguePaths> paths = pathsOrSay();
    if (!paths) return kExitFailure;
    const std::vector<KeptVersion> versions = keptVersions(*paths);
    if (versions.empty()) {
        std::printf("%s\n", noVersionsMessage().c_str());
        return std::fflush(stdout) == 0 ? 0 : kExitFailure;
    }
    // Each version is compared with the one that replaced it: the catalogue
    // now for the newest (none, when it cannot be read).
    std::vector<std::string> later;
    bool laterKnown = false;
    if (Result<WholeFile> now = readRegularFile(paths->file)) {
        later = entriesOf(std::move(now->bytes));
        laterKnown = true;
    }
    for (const KeptVersion& v : versions) {
        Result<WholeFile> bytes = readRegularFile(v.path);
        std::string line = std::to_string(v.number);
        line.insert(0, line.size() < 3 ? 3 - line.size() : 0, ' ');
        line += "  " + localTimeText(v.replacedAt) + "  ";
        if (!bytes) {
            line += "cannot be read: " + bytes.message();
            laterKnown = false;
        } else {
            std::vector<std::string> entries = entriesOf(std::move(bytes->bytes));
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
    if (const Status locked = lockCatalogue(); !locked) return fail(locked.message());
    const Result<CataloguePaths> paths = pathsOrSay();
    if (!paths) return kExitFailure;
    const std::vector<KeptVersion> versions = keptVersions(*paths);
    if (versions.empty()) return fail(noVersionsMessage());
    if (number > static_cast<int>(versions.size())) {
        return fail("There is no version " + std::to_string(number) + " of " + catalogueFile() +
                    ": the history holds " + counted(versions.size(), "version", "versions") +
                    " (see korvanel history).");
    }
    const KeptVersion& chosen = versions[static_cast<std::size_t>(number - 1)];
    Result<WholeFile> version = readRegularFile(chosen.path);
    if (!version) return fail("Could not read " + chosen.path + ": " + version.message());
    std::string& bytes = version->bytes;

    const StateScope scope;
    // The catalogue now is read as every start reads it, so the save knows
    // it and refuses if another program changes it meanwhile.
    if (const Status loaded = loadCatalogue(); !loaded) return fail(loaded.message());
    const Status saved = writeCatalogue(bytes);
    if (changedOnDisk(saved))
        return fail(catalogueFile() +
                    " was changed by another program while the restore ran. Nothing was restored.");
    if (!saved) return fail(saved.message());
    if (std::optional<std::string> problem = takeHistoryProblem()) fail(*problem);
    const std::size_t entries = entriesOf(std::move(bytes)).size();
    std::printf("Restored %s as it was before the save of %s (%s).\n", catalogueFile().c_str(),
                localTimeText(chosen.replacedAt).c_str(),
                counted(entries, "entry", "entries").c_str());
    return std::fflush(stdout) == 0 ? 0 : kExitFailure;
}

}  // namespace korvanel
