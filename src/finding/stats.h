/*
 * The figures of a catalogue for `stats`, and their layout in 80 columns.
 *
 * Rules kept here:
 *  - entries are counted against the table's 750, the room left beside them;
 *  - a tape is a distinct volume: volumes with the same number are one tape
 *    however their columns are blanked, and a volume that is no number is a
 *    tape of its own text;
 *  - the tapes out are the loans journal's to count, and given here;
 *  - titles per tape are the fewest, the median (the mean of the middle two
 *    for an even number of tapes) and the most entries on one tape;
 *  - the type codes are counted with their ASCII letters upper-cased, as the
 *    code search compares them ("sf" is SF): the legend's twelve codes
 *    first, in the legend's order and with its names, each even when no
 *    entry has it, then any other code in byte order;
 *  - the ratings are counted by label (a rating column that is not a digit
 *    counts as --); digits 6 to 9, which have no label, are counted together;
 *  - the longest title is counted in bytes, one screen cell each.
 */
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "finding/display.h"
#include "finding/entry.h"

namespace korvanel::finding {

struct CodeCount {
    std::string code;       // upper-cased
    std::string_view name;  // the legend's name; empty for a code it lacks
    int entries = 0;
};

struct Stats {
    int entries = 0;
    int roomLeft = kTableEntries;
    int tapes = 0;
    int tapesOut = 0;  // lent (the loans journal's to say)
    int fewestPerTape = 0;
    double medianPerTape = 0;
    int mostPerTape = 0;
    std::vector<CodeCount> codes;
    std::array<int, kRatingLabels.size()> ratings{};  // by label, in label order
    int unlabelledRatings = 0;                        // digits 6 to 9
    int longestTitle = 0;
};

// The legend's type codes and their names, in the legend's order.
struct LegendCode {
    std::string_view code;
    std::string_view name;
};
inline constexpr std::array<LegendCode, 12> kLegendCodes = {{
    {"CM", "Comedy"},
    {"CD", "Comedy-Drama"},
    {"DR", "Drama"},
    {"AV", "Adventure"},
    {"FA", "Family"},
    {"SF", "SciFi"},
    {"HL", "Holiday"},
    {"ED", "Educational"},
    {"HM", "Home Movie"},
    {"CH", "Children's"},
    {"TH", "Thriller"},
    {"MU", "Music"},
}};

// The figures of these entries.
Stats statsOf(const std::vector<Entry>& entries);
// The figures laid out in lines of at most 80 columns, each ending in "\n".
std::string statsText(const Stats& stats, Output output);

}  // namespace korvanel::finding
