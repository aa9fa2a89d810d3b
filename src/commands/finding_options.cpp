/*
 * The command line of the finding commands (see finding_options.h).
 */
#include "commands/finding_options.h"

#include <span>

#include "console/visible.h"
#include "finding/query.h"

namespace korvanel::cli {

namespace {

constexpr const char* kByGoesWithList = "--by goes with list";
constexpr const char* kArticlesGoWithTitles =
    "--ignore-articles goes with the title order (list --by title, sort title)";

// A usage problem; typed text in it is shown with its controls escaped.
Failure usage(const std::string& problem) {
    return Failure::because(visibleText(problem));
}

// The order a --by value or a sort operand names.
std::optional<Order> orderNamed(const std::string& name) {
    if (name == "title") return Order::Title;
    if (name == "volume") return Order::Volume;
    return std::nullopt;
}

}  // namespace

// The value is kept unchecked, since options may stand before the command; findingCommandOf checks
// it once the command is known to be list.
void takeOrderOption(FindingFlags& flags, const std::string& value) {
    // The first problem noted stays, while the value is still overwritten: --by title --by volume
    // leaves "volume" in by, but the problem gets the command refused.
    if (flags.by && flags.problem.empty()) flags.problem = "--by is given twice";
    flags.by = value;
}

bool isFindingCommand(const std::vector<std::string>& operands) {
    if (operands.empty()) return false;
    const std::string& name = operands[0];
    return name == "search" || name == "list" || name == "sort" || name == "duplicates" ||
           name == "stats";
}

// Call it only when isFindingCommand has accepted the operands: operands[0] is read without a
// check, and a name matching no branch ends up as stats.
Result<FindingCommand> findingCommandOf(const std::vector<std::string>& operands,
                                        const FindingFlags& flags) {
    if (!flags.problem.empty()) return usage(flags.problem);
    const std::string& command = operands[0];
    // A view into operands, not a copy, so the options returned must copy what they keep, as the
    // search branch does.
    const std::span<const std::string> rest(operands.begin() + 1, operands.end());
    if (flags.by && command != "list") return usage(kByGoesWithList);
    if (command == "search") {
        if (flags.ignoreArticles) return usage(kArticlesGoWithTitles);
        if (rest.empty()) return usage("search needs at least one term");
        // Parsed only to refuse bad terms as a usage problem before the catalogue is read; the
        // query is dropped, and searchCommand parses the same terms again.
        Result<finding::Query> query = finding::parseQuery(rest);
        if (!query) return usage(query.message());
        return FindingCommand{SearchOptions{{rest.begin(), rest.end()}}};
    }
    if (command == "list") {
        if (!rest.empty()) return usage("list takes no arguments");
        ListOptions options;
        if (flags.by) {
            const std::optional<Order> order = orderNamed(*flags.by);
            if (!order) return usage("--by takes title or volume (found '" + *flags.by + "')");
            options.by = *order;
        }
        // Checked after --by is applied, so a plain list --ignore-articles is refused too: its
        // order is still File.
        if (flags.ignoreArticles && options.by != Order::Title) return usage(kArticlesGoWithTitles);
        options.ignoreArticles = flags.ignoreArticles;
        return FindingCommand{options};
    }
    if (command == "sort") {
        if (rest.size() != 1) return usage("sort needs one order: title or volume");
        // orderNamed never gives File, so a sort is by title or volume only.
        const std::optional<Order> order = orderNamed(rest[0]);
        if (!order) return usage("sort orders by title or volume (found '" + rest[0] + "')");
        if (flags.ignoreArticles && *order != Order::Title) return usage(kArticlesGoWithTitles);
        return FindingCommand{SortOptions{*order, flags.ignoreArticles}};
    }
    // Only duplicates and stats get this far, and they share the same checks.
    if (!rest.empty()) return usage(command + " takes no arguments");
    if (flags.ignoreArticles) return usage(kArticlesGoWithTitles);
    if (command == "duplicates") return FindingCommand{DuplicatesOptions{}};
    return FindingCommand{StatsOptions{}};
}

// With both flags set, only the --by message is returned.
std::string findingFlagsMisplaced(const FindingFlags& flags) {
    if (!flags.problem.empty()) return flags.problem;
    if (flags.by) return kByGoesWithList;
    if (flags.ignoreArticles) return kArticlesGoWithTitles;
    return {};
}

}  // namespace korvanel::cli
