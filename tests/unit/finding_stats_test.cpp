/*
 * The figures of `stats` for an empty, a one-entry and a full catalogue,
 * and their layout in 80 columns.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "finding/stats.h"

namespace korvanel::finding {
namespace {

// The width of the widest line, counting UTF-8 characters.
std::size_t widestLine(const std::string& text) {
    std::istringstream lines(text);
    std::size_t widest = 0;
    for (std::string line; std::getline(lines, line);) {
        std::size_t columns = 0;
        // A UTF-8 continuation byte has the top bits 10 and is not counted: é is C3 A9, where C3
        // counts and A9 does not, so it takes one column.
        for (const char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        widest = std::max(widest, columns);
    }
    return widest;
}

// Returns -1 for a code that has no row, which differs from a legend code whose row counts 0.
int countOf(const Stats& s, const std::string& code) {
    for (const CodeCount& c : s.codes)
        if (c.code == code) return c.entries;
    return -1;
}

TEST(Stats, AnEmptyCatalogue) {
    const Stats s = statsOf({});
    EXPECT_EQ(s.entries, 0);
    EXPECT_EQ(s.roomLeft, 750);
    EXPECT_EQ(s.tapes, 0);
    EXPECT_EQ(s.longestTitle, 0);
    // Legend codes have rows even with no entries, so the table keeps its shape.
    ASSERT_EQ(s.codes.size(), kLegendCodes.size()) << "every legend code, none other";
    for (const CodeCount& c : s.codes) EXPECT_EQ(c.entries, 0) << c.code;
    const std::string text = statsText(s, Output::Utf8);
    EXPECT_NE(text.find("Entries          0 of 750, room for 750 more\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Titles per tape  none\n"), std::string::npos) << text;
    EXPECT_LE(widestLine(text), 80u) << text;
}

TEST(Stats, OneEntryInFull) {
    // The code is stored in lower case and is still counted in the SF row. Rating 3 counts under
    // PG13.
    const Stats s = statsOf({entryFromLine(1, " 42sf3The Abyss")});
    EXPECT_EQ(statsText(s, Output::Utf8),
              "Entries          1 of 750, room for 749 more\n"
              "Tapes            1\n"
              "Tapes out        0\n"
              "Titles per tape  fewest 1, median 1, most 1\n"
              "Longest title    9 characters\n"
              "\n"
              "Type codes\n"
              "  CM Comedy          0      CD Comedy-Drama    0      DR Drama           0\n"
              "  AV Adventure       0      FA Family          0      SF SciFi           1\n"
              "  HL Holiday         0      ED Educational     0      HM Home Movie      0\n"
              "  CH Children's      0      TH Thriller        0      MU Music           0\n"
              "\n"
              "Ratings\n"
              "   --    0    G     0    PG    0   PG13   1    R     0   NC17   0\n");
}

TEST(Stats, AFullCatalogue) {
    std::vector<Entry> entries;
    // 750 entries on 300 tapes: tape 1 holds 5, tapes 2 to 300 hold 2 or 3.
    std::vector<std::string> lines;
    for (int i = 0; i < 5; ++i) lines.push_back("  1CM1Short");
    // The remaining 745 lines go round the tapes 2 to 300 until 750 are reached: 745 is 2 times
    // 299 plus 147, so tapes 2 to 148 get a third line.
    for (int tape = 2; static_cast<int>(lines.size()) < 750; tape = tape == 300 ? 2 : tape + 1) {
        char volume[16];
        std::snprintf(volume, sizeof volume, "%3d", tape);
        // Odd tapes get a legend code and even ones a code with a control byte. The tape's last
        // digit is the rating, so 6 to 9 occur too. Titles are at most 69 characters long.
        lines.push_back(std::string(volume) + (tape % 2 ? "DR" : "\x01Z") +
                        std::to_string(tape % 10) +
                        std::string(static_cast<std::size_t>(tape % 70), 'x'));
    }
    // Replaces the last line, which was tape 148's third, by one on tape 9. The total stays 750,
    // tape 148 keeps two and tape 9 has four, so the fewest and most are still 2 and 5. The
    // title's 74 bytes count as 74 characters, although each takes two bytes in UTF-8.
    lines.back() = "  9DR2" + std::string(74, '\x82');
    for (std::size_t i = 0; i < lines.size(); ++i)
        entries.push_back(entryFromLine(static_cast<int>(i + 1), lines[i]));

    const Stats s = statsOf(entries);
    EXPECT_EQ(s.entries, 750);
    EXPECT_EQ(s.roomLeft, 0);
    EXPECT_EQ(s.tapes, 300);
    EXPECT_EQ(s.fewestPerTape, 2);
    EXPECT_EQ(s.mostPerTape, 5);
    EXPECT_EQ(s.longestTitle, 74);
    EXPECT_EQ(countOf(s, "CM"), 5);
    EXPECT_EQ(countOf(s, "SF"), 0);
    EXPECT_EQ(countOf(s, "DR") + countOf(s, "\x01Z") + 5, 750);
    EXPECT_EQ(s.codes.back().code, "\x01Z") << "a code the legend lacks comes after its own";
    EXPECT_TRUE(s.codes.back().name.empty());
    // The labelled counts and the unlabelled one must add up to the whole catalogue, so that no
    // entry is dropped or counted twice.
    int rated = s.unlabelledRatings;
    for (const int n : s.ratings) rated += n;
    EXPECT_EQ(rated, 750);
    EXPECT_GT(s.unlabelledRatings, 0);
    const std::string text = statsText(s, Output::Utf8);
    EXPECT_LE(widestLine(text), 80u) << text;
    EXPECT_NE(text.find("\\x01Z"), std::string::npos) << "the control byte is escaped";
    EXPECT_NE(text.find("6-9"), std::string::npos) << text;
}

TEST(Stats, TheMedianOfAnEvenNumberOfTapesAndVolumesWrittenDifferently) {
    // "  5", "5  " and " 05" are one tape with three entries. " ab" is no number and is grouped by
    // its text, with two. Tapes 6 and 7 have one each. The sorted counts are 1, 1, 2, 3, and the
    // median is the mean of the middle two, (1 + 2) / 2 = 1.5.
    const Stats s = statsOf({entryFromLine(1, "  5DR1A"), entryFromLine(2, "5  DR1B"),
                             entryFromLine(3, " 05DR1C"), entryFromLine(4, "  6DR1D"),
                             entryFromLine(5, " abDR1E"), entryFromLine(6, " abDR1F"),
                             entryFromLine(7, "  7DR1G")});
    EXPECT_EQ(s.tapes, 4) << "5, 6, 7 and the text \" ab\"";
    EXPECT_EQ(s.fewestPerTape, 1);
    EXPECT_EQ(s.mostPerTape, 3);
    EXPECT_DOUBLE_EQ(s.medianPerTape, 1.5);
    EXPECT_NE(statsText(s, Output::Utf8).find("fewest 1, median 1.5, most 3\n"), std::string::npos);
}

}  // namespace
}  // namespace korvanel::finding
