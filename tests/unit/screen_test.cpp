// The screen model's write, wrap and scroll rules.
#include "console/screen.h"

#include <gtest/gtest.h>

namespace korvanel {
namespace {

// Columns 75 to 80 hold six characters, so the eight-character text goes whole to row 4 and row 3
// stays blank: nothing is split across the two rows.
TEST(ScreenModel, TextThatDoesNotFitStartsANewLineUnlessInColumnOne) {
    Screen s;
    screen::clear(s);
    screen::moveCursor(s, 3, 75);
    screen::writeText(s, "abcdefgh");  // 8 > 6 columns left
    EXPECT_EQ(s.row, 4);
    EXPECT_EQ(screen::rowText(s, 4).substr(0, 8), "abcdefgh");
    EXPECT_EQ(screen::rowText(s, 3), std::string(80, ' '));

    // Starting a new line could not help text that already begins in column 1, so it splits: 80
    // characters fill row 5 and the other five start row 6, where the space after them shows the
    // end.
    screen::moveCursor(s, 5, 1);
    screen::writeText(s, std::string(85, 'x'));  // column 1: wraps by itself
    EXPECT_EQ(screen::rowText(s, 5), std::string(80, 'x'));
    EXPECT_EQ(screen::rowText(s, 6).substr(0, 6), "xxxxx ");
}

// A full row followed by a line end must not leave an empty row: from row 2 the cursor lands on
// row 3, not 4.
TEST(ScreenModel, LineEndRightAfterColumn80MovesDownOneRowOnly) {
    Screen s;
    screen::clear(s);
    screen::moveCursor(s, 2, 1);
    screen::writeText(s, std::string(80, 'y'));
    screen::lineEnd(s);
    EXPECT_EQ(s.row, 3);
    EXPECT_EQ(s.col, 1);
}

TEST(ScreenModel, LineEndOnRow24Or25ScrollsRowsOneTo24AndKeepsRow25) {
    Screen s;
    screen::clear(s);
    // Labels the rows A to Y, so row 24 holds X and row 25 holds Y, and each later check can tell
    // where a row went.
    for (int r = 1; r <= 25; ++r) {
        screen::moveCursor(s, r, 1);
        screen::writeText(s, std::string(1, static_cast<char>('A' + r - 1)));
    }
    // Set after the rows are filled, so background 1 on row 24 shows that the scrolled-in blank
    // row takes the current colours.
    screen::setColours(s, 14, 1);
    screen::moveCursor(s, 24, 5);
    screen::lineEnd(s);
    EXPECT_EQ(s.row, 24);
    EXPECT_EQ(s.col, 1);
    EXPECT_EQ(screen::rowText(s, 1)[0], 'B');
    EXPECT_EQ(screen::rowText(s, 23)[0], 'X');
    EXPECT_EQ(screen::rowText(s, 24), std::string(80, ' '));
    EXPECT_EQ(screen::cell(s, 24, 1).bg, 1);
    EXPECT_EQ(screen::rowText(s, 25)[0], 'Y');

    screen::moveCursor(s, 25, 3);
    screen::lineEnd(s);  // from row 25 as well
    EXPECT_EQ(s.row, 24);
    EXPECT_EQ(screen::rowText(s, 1)[0], 'C');
    EXPECT_EQ(screen::rowText(s, 25)[0], 'Y');
}

TEST(ScreenModel, ClearUsesCurrentColoursAndHomesTheCursor) {
    Screen s;
    screen::setColours(s, 11, 1);
    screen::moveCursor(s, 10, 10);
    screen::clear(s);
    EXPECT_EQ(s.row, 1);
    EXPECT_EQ(s.col, 1);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(screen::cell(s, r, 80), (Cell{' ', 11, 1}));
}

}  // namespace
}  // namespace korvanel
