/*
 * The finding commands (see finding.h): each reads the catalogue into a
 * table of its own, turns its record lines into entries, and hands them to
 * the rules of src/finding/.
 */
#include "commands/finding.h"

#include <cstdio>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/fileops.h"
#include "catalogue/history.h"
#include "catalogue/lock.h"
#include "catalogue/save.h"
#include "commands/command_line.h"
#include "commands/messages.h"
#include "control.h"
#include "editing/editing.h"
#include "editing/sorting.h"
#include "finding/articles.h"
#include "finding/display.h"
#include "finding/duplicates.h"
#include "finding/entry.h"
#include "finding/query.h"
#include "finding/stats.h"
#include "settings.h"

namespace korvanel {

namespace {

// Says why the command failed (complain shows its control characters
// escaped); the exit status of a command that failed.
int failedWith(std::string_view message) {
    return failed(Failure::because(std::string(message)));
}

// Writes text on standard output: 0 when it could be, else 1 (said).
int printed(std::string_view text) {
    return sayAsIs(text).ok() ? 0 : kExitFailure;
}

// True when the next save drops lines of the table (empty ones), so that the
// next start reads it otherwise.
bool dropsLines(const Table& table) {
    for (int i = 1; i < table.lineCount; ++i)
        if (table.Catalogue[static_cast<std::size_t>(i)].line.empty()) return true;
    return false;
}

// The catalogue read into a table of its own, its lines as the next save
// writes them and the next start reads them (no entry for a line a save
// drops), so that slot i holds entry i.
Result<std::unique_ptr<Table>> readTable() {
    auto table = std::make_unique<Table>();
    if (Status loaded = loadExistingCatalogue(*table); !loaded) return loaded.failure();
    if (dropsLines(*table)) loadFromBytes(*table, catalogueBytes(*table));
    return table;
}

finding::Entry entryAt(const Table& table, int slot) {
    return finding::entryFromLine(slot, table.Catalogue[static_cast<std::size_t>(slot)].line);
}

// The catalogue's table and its entries, entry i at position i-1.
struct Read {
    std::unique_ptr<Table> table;
    std::vector<finding::Entry> entries;
};

Result<Read> readCatalogue() {
    Result<std::unique_ptr<Table>> table = readTable();
    if (!table) return table.failure();
    Read read{std::move(*table), {}};
    read.entries.reserve(static_cast<std::size_t>(std::max(read.table->lineCount - 1, 0)));
    for (int i = 1; i < read.table->lineCount; ++i) read.entries.push_back(entryAt(*read.table, i));
    return read;
}

finding::Articles articlesInForce() {
    return finding::articlesFrom(settings().articles);
}

// The slots 1..lineCount-1 in the title order that sets articles aside.
std::vector<int> titleOrderWithoutArticles(const Table& table) {
    std::vector<std::string_view> titles;
    for (int i = 1; i < table.lineCount; ++i)
        titles.push_back(titleKey(table.Catalogue[static_cast<std::size_t>(i)].line));
    std::vector<int> slots;
    for (const std::size_t position : finding::titleOrder(titles, articlesInForce()))
        slots.push_back(static_cast<int>(position) + 1);
    return slots;
}

// The slots in the order asked for.
std::vector<int> slotsInOrder(const Table& table, cli::Order by, bool ignoreArticles) {
    if (by == cli::Order::Title)
        return ignoreArticles ? titleOrderWithoutArticles(table) : titleOrderSlots(table);
    if (by == cli::Order::Volume) return volumeOrderSlots(table);
    std::vector<int> slots(static_cast<std::size_t>(std::max(table.lineCount - 1, 0)));
    std::iota(slots.begin(), slots.end(), 1);
    return slots;
}

std::string entriesText(int n) {
    return std::to_string(n) + (n == 1 ? " entry" : " entries");
}

}  // namespace

int searchCommand(const cli::SearchOptions& options) {
    Result<finding::Query> query = finding::parseQuery(options.terms);
    if (!query) {
        complain(query.message());
        return cli::kExitUsage;
    }
    // One entry at a time: a search keeps none of them.
    Result<std::unique_ptr<Table>> table = readTable();
    if (!table) return failedWith(table.message());
    const finding::Output output = finding::outputForEnvironment();
    std::string text;
    bool found = false;
    for (int i = 1; i < (*table)->lineCount; ++i) {
        const finding::Entry entry = entryAt(**table, i);
        if (!finding::matches(*query, entry)) continue;
        found = true;
        text += finding::entryLine(entry, output);
        text += '\n';
    }
    if (printed(text) != 0) return kExitFailure;
    return found ? 0 : kExitNothingFound;
}

int listCommand(const cli::ListOptions& options) {
    Result<Read> read = readCatalogue();
    if (!read) return failedWith(read.message());
    const finding::Output output = finding::outputForEnvironment();
    std::string text;
    for (const int slot : slotsInOrder(*read->table, options.by, options.ignoreArticles)) {
        text += finding::entryLine(read->entries[static_cast<std::size_t>(slot - 1)], output);
        text += '\n';
    }
    return printed(text);
}

int sortCommand(const cli::SortOptions& options) {
    if (Status locked = lockCatalogue(); !locked) return failedWith(locked.message());
    const auto table = std::make_unique<Table>();
    if (Status loaded = loadExistingCatalogue(*table); !loaded) return failedWith(loaded.message());
    if (options.by == cli::Order::Volume) {
        sortByVolume(*table);
    } else if (options.ignoreArticles) {
        putInOrder(*table, titleOrderWithoutArticles(*table));
    } else {
        sortByTitle(*table);
    }
    const Status saved = writeCatalogue(*table, catalogueBytes(*table));
    if (changedOnDisk(saved))
        return failedWith(
            catalogueFile() +
            " was changed by another program while the sort ran. Nothing was sorted.");
    if (!saved) return failedWith(saved.message());
    if (const std::optional<std::string> problem = takeHistoryProblem()) complain(*problem);
    int entries = 0;
    for (int i = 1; i < table->lineCount; ++i)
        if (!table->Catalogue[static_cast<std::size_t>(i)].line.empty()) ++entries;
    const std::string order = options.by == cli::Order::Volume ? "tape volume"
                              : options.ignoreArticles         ? "title, leading articles aside"
                                                               : "title";
    return doneAndSaid("Sorted " + entriesText(entries) + " of " + catalogueFile() + " by " +
                       order + ".\n");
}

int duplicatesCommand(const cli::DuplicatesOptions&) {
    Result<Read> read = readCatalogue();
    if (!read) return failedWith(read.message());
    const auto groups = finding::duplicateGroups(read->entries, articlesInForce());
    return printed(finding::duplicatesText(read->entries, groups, finding::outputForEnvironment()));
}

int statsCommand(const cli::StatsOptions&) {
    Result<Read> read = readCatalogue();
    if (!read) return failedWith(read.message());
    return printed(
        finding::statsText(finding::statsOf(read->entries), finding::outputForEnvironment()));
}

}  // namespace korvanel
