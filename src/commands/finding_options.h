/*
 * The command line of the finding commands: search TERM..., list [--by
 * title|volume] [--ignore-articles], sort title|volume [--ignore-articles],
 * duplicates and stats, each with the options of that command alone.
 *
 * Rules kept here:
 *  - --by takes title or volume and goes with list alone; without it list
 *    keeps the file's order;
 *  - --ignore-articles goes with the title order alone (list --by title,
 *    sort title);
 *  - search needs at least one term, and its terms must make a query (see
 *    finding/query.h); every other command takes exactly its operands;
 *  - each option is given at most once.
 */
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "failure.h"

namespace korvanel::cli {

enum class Order { File, Title, Volume };

// search TERM...: the terms as given.
struct SearchOptions {
    std::vector<std::string> terms;
    bool operator==(const SearchOptions&) const = default;
};
// list [--by title|volume] [--ignore-articles]
struct ListOptions {
    Order by = Order::File;
    bool ignoreArticles = false;
    bool operator==(const ListOptions&) const = default;
};
// sort title|volume [--ignore-articles]
struct SortOptions {
    Order by = Order::Title;
    bool ignoreArticles = false;
    bool operator==(const SortOptions&) const = default;
};
// duplicates
struct DuplicatesOptions {
    bool operator==(const DuplicatesOptions&) const = default;
};
// stats
struct StatsOptions {
    bool operator==(const StatsOptions&) const = default;
};

using FindingCommand =
    std::variant<SearchOptions, ListOptions, SortOptions, DuplicatesOptions, StatsOptions>;

// The finding options as the parser gathered them, wherever they stood.
struct FindingFlags {
    std::optional<std::string> by;  // --by VALUE
    bool ignoreArticles = false;    // --ignore-articles
    std::string problem;            // an option given twice: what to say
};

// Records --by VALUE in flags.
void takeOrderOption(FindingFlags& flags, const std::string& value);
// True when the operands begin with a finding command's name.
bool isFindingCommand(const std::vector<std::string>& operands);
// The finding command the operands ask for, with the flags; a usage
// problem, one line, otherwise.
Result<FindingCommand> findingCommandOf(const std::vector<std::string>& operands,
                                        const FindingFlags& flags);
// The usage problem of finding flags given with no finding command; empty
// when none was given.
std::string findingFlagsMisplaced(const FindingFlags& flags);

}  // namespace korvanel::cli
