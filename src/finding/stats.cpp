/*
 * Counting a catalogue and laying the figures out (see stats.h).
 */
#include "finding/stats.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "console/textrules.h"

namespace korvanel::finding {

namespace {

constexpr std::size_t kCodeCellsPerLine = 3;
// A usual cell takes 22 columns (2 blanks, code 2, blank, name 13, count 4), so 26 leaves a gap of
// four, and three cells stay within 80.
constexpr std::size_t kCodeCellWidth = 26;

// The tape a volume is on: its number, or its own text when it has none.
std::string tapeOf(const std::string& volume) {
    const std::optional<int> n = volumeNumber(volume);
    // " 7" and "007" both become "7" and so one tape. The prefix keeps a volume without a number
    // from ever sharing a key with a numbered one.
    return n ? std::to_string(*n) : "text " + volume;
}

std::string number(double n) {
    char text[32];
    // %g drops needless zeros: a median of 3 prints as "3", one of 2.5 as "2.5".
    std::snprintf(text, sizeof text, "%g", n);
    return text;
}

// The columns UTF-8 text takes, one for each character.
std::size_t columns(std::string_view text, Output output) {
    // Outside UTF-8 each byte counts as one column. In UTF-8 the continuation bytes (10xxxxxx) are
    // left out, so a two-byte é counts once.
    if (output != Output::Utf8) return text.size();
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string padded(std::string text, std::size_t width, Output output) {
    const std::size_t used = columns(text, output);
    // Text already wider than the width is left whole, not cut, so a cell can grow beyond its
    // usual size.
    if (used < width) text.append(width - used, ' ');
    return text;
}

std::string rightAligned(int n, int width) {
    char text[32];
    std::snprintf(text, sizeof text, "%*d", width, n);
    return text;
}

void codeLines(const Stats& stats, Output output, std::string& out) {
    out += "Type codes\n";
    std::string line;
    std::size_t cells = 0;
    for (const CodeCount& c : stats.codes) {
        std::string cell = "  " + padded(shown(c.code, output), 2, output) + " " +
                           padded(std::string(c.name), 13, output) + rightAligned(c.entries, 4);
        // The width test matters for codes holding control bytes, which are shown as four
        // characters each. Two of them make a cell of 28 columns, and three such cells would take
        // 84.
        if (cells == kCodeCellsPerLine ||
            (cells > 0 && columns(line, output) + columns(cell, output) > 80)) {
            out += line + "\n";
            line.clear();
            cells = 0;
        }
        // The line is padded only when another cell follows, so no line is filled out with blanks
        // after its last cell.
        if (cells > 0) line = padded(std::move(line), kCodeCellWidth * cells, output);
        line += cell;
        ++cells;
    }
    if (!line.empty()) out += line + "\n";
}

}  // namespace

// tapesOut is not set here and stays 0 unless the caller fills it in before statsText prints it.
Stats statsOf(const std::vector<Entry>& entries) {
    Stats s;
    s.entries = static_cast<int>(entries.size());
    // A list longer than the table leaves room 0, not a negative number.
    s.roomLeft = std::max(0, kTableEntries - s.entries);
    std::map<std::string, int> perTape;
    std::map<std::string, int> perCode;
    for (const Entry& e : entries) {
        ++perTape[tapeOf(e.volume)];
        ++perCode[upperCase(e.code)];
        const auto rating = static_cast<std::size_t>(ratingValue(e.rating));
        if (rating < s.ratings.size()) {
            ++s.ratings[rating];
        } else {
            ++s.unlabelledRatings;
        }
        s.longestTitle = std::max(s.longestTitle, static_cast<int>(e.title.size()));
    }
    s.tapes = static_cast<int>(perTape.size());
    // With no entries there is no first or last count to read, and the three figures keep their 0.
    if (!perTape.empty()) {
        std::vector<int> counts;
        for (const auto& [tape, n] : perTape) counts.push_back(n);
        std::sort(counts.begin(), counts.end());
        s.fewestPerTape = counts.front();
        s.mostPerTape = counts.back();
        const std::size_t mid = counts.size() / 2;
        // For the sorted counts 1, 2, 5, 8 mid is 2, and the median is (2 + 5) / 2.0 = 3.5;
        // dividing by 2 as an integer would lose the half.
        s.medianPerTape =
            counts.size() % 2 == 1 ? counts[mid] : (counts[mid - 1] + counts[mid]) / 2.0;
    }
    for (const LegendCode& known : kLegendCodes) {
        const auto it = perCode.find(std::string(known.code));
        s.codes.push_back(
            {std::string(known.code), known.name, it == perCode.end() ? 0 : it->second});
        // Legend codes are taken out once listed, so that the loop below adds only the others and
        // no code appears twice. The map's own ordering gives those their byte order.
        if (it != perCode.end()) perCode.erase(it);
    }
    for (const auto& [code, n] : perCode) s.codes.push_back({code, {}, n});
    return s;
}

std::string statsText(const Stats& s, Output output) {
    std::string out;
    out += "Entries          " + std::to_string(s.entries) + " of " +
           std::to_string(kTableEntries) + ", room for " + std::to_string(s.roomLeft) + " more\n";
    out += "Tapes            " + std::to_string(s.tapes) + "\n";
    out += "Tapes out        " + std::to_string(s.tapesOut) + "\n";
    out += "Titles per tape  ";
    out += s.tapes == 0 ? std::string("none")
                        : "fewest " + std::to_string(s.fewestPerTape) + ", median " +
                              number(s.medianPerTape) + ", most " + std::to_string(s.mostPerTape);
    out += "\n";
    out += "Longest title    " + std::to_string(s.longestTitle) +
           (s.longestTitle == 1 ? " character\n" : " characters\n");
    out += "\n";
    codeLines(s, output, out);
    out += "\nRatings\n";
    std::string line;
    for (std::size_t i = 0; i < s.ratings.size(); ++i)
        line += "  " + std::string(kRatingLabels[i]) + rightAligned(s.ratings[i], 4) + " ";
    // Six label cells of 11 columns and this one of 10 make 76, within the 80 allowed.
    if (s.unlabelledRatings > 0) line += "  6-9 " + rightAligned(s.unlabelledRatings, 4);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
    return out;
}

}  // namespace korvanel::finding
