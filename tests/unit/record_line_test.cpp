// The record line's columns, read from lines of every length, and the rules
// its fields keep, the same for the menu's editing and the import.
#include "catalogue/record_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvanel {
namespace {

// Pins the fixed columns of a record line: three characters of volume, two of code, one of rating,
// then the title to the end. The first test takes lines apart, including ones that stop inside a
// column. The second checks the field rules and puts lines together again, so "  7SF3Alien" is
// both read and composed here.
TEST(RecordLine, ColumnsAreEmptyWhereTheLineStopsBeforeThem) {
    struct Case {
        const char* line;
        const char* volume;
        const char* code;
        const char* rating;
        const char* title;
        int digit;
    };
    // A column cut short gives what is there, so "  1A" has the code "A". A missing rating and the
    // non-digit "x" both give the digit 0.
    const std::vector<Case> cases = {
        {"  7SF3Alien", "  7", "SF", "3", "Alien", 3},
        {" 12DR2", " 12", "DR", "2", "", 2},
        {"123AB", "123", "AB", "", "", 0},
        {"  1A", "  1", "A", "", "", 0},
        {"  1", "  1", "", "", "", 0},
        {"", "", "", "", "", 0},
        {"  4CDxTitle", "  4", "CD", "x", "Title", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(record_line::volume(c.line), c.volume);
        EXPECT_EQ(record_line::typeCode(c.line), c.code);
        EXPECT_EQ(record_line::rating(c.line), c.rating);
        EXPECT_EQ(record_line::title(c.line), c.title);
        EXPECT_EQ(record_line::ratingDigit(c.line), c.digit);
    }
}

TEST(RecordLine, FieldRulesAndTheLineTheyMake) {
    EXPECT_TRUE(record_line::volumeHasNumber("7"));
    EXPECT_FALSE(record_line::volumeHasNumber("0"));
    EXPECT_FALSE(record_line::volumeHasNumber("x"));
    EXPECT_TRUE(record_line::volumeFits("123"));
    EXPECT_FALSE(record_line::volumeFits("1234"));
    EXPECT_TRUE(record_line::codeFits("SF"));
    EXPECT_FALSE(record_line::codeFits("S"));
    EXPECT_FALSE(record_line::codeFits("SFX"));
    EXPECT_TRUE(record_line::typedRatingFits(""));
    EXPECT_TRUE(record_line::typedRatingFits("5"));
    EXPECT_FALSE(record_line::typedRatingFits("6"));
    EXPECT_FALSE(record_line::typedRatingFits("12"));
    EXPECT_TRUE(record_line::isEntryLine("  7SF3Alien"));
    EXPECT_FALSE(record_line::isEntryLine("  000000Begin"));
    // Differs from the accepted line above just in its rating character.
    EXPECT_FALSE(record_line::isEntryLine("  7SFxAlien"));
    // The volume is padded with blanks on the left to three columns: "7" becomes "  7" and "123"
    // gets none.
    EXPECT_EQ(record_line::compose("7", "SF", "3", "Alien"), "  7SF3Alien");
    EXPECT_EQ(record_line::compose("12", "DR", "0", ""), " 12DR0");
    EXPECT_EQ(record_line::compose("123", "AB", "1", "T"), "123AB1T");
}

}  // namespace
}  // namespace korvanel
