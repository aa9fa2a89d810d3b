/*
 * The screen model's write, wrap and scroll rules (see screen.h).
 */
#include "console/screen.h"

#include <algorithm>

namespace korvanel::screen {

namespace {

// Blanks take the current colours, so clearing or scrolling also spreads the current background.
void blankRow(Screen& s, int row) {
    for (Cell& c : s.cells[row - 1]) c = Cell{' ', s.fg, s.bg};
}

// Rows 1..24 move up by one; row 25 stays.
void scrollUp(Screen& s) {
    // Going upwards from row 2, each row is read before it is overwritten; the last copy is row 24
    // into row 23.
    for (int r = 1; r < kRows - 1; ++r) s.cells[r - 1] = s.cells[r];
    blankRow(s, kRows - 1);
}

}  // namespace

void setColours(Screen& s, int fg, int bg) {
    s.fg = static_cast<std::uint8_t>(fg & 15);
    // Backgrounds keep three bits, so 9 becomes 1, while foregrounds keep four.
    s.bg = static_cast<std::uint8_t>(bg & 7);
}

void clear(Screen& s) {
    for (int r = 1; r <= kRows; ++r) blankRow(s, r);
    s.row = 1;
    s.col = 1;
}

void moveCursor(Screen& s, int row, int col) {
    s.row = std::clamp(row, 1, kRows);
    s.col = std::clamp(col, 1, kCols);
}

void lineEnd(Screen& s) {
    if (s.row >= kRows - 1) {
        scrollUp(s);
        s.row = kRows - 1;
    } else {
        ++s.row;
    }
    s.col = 1;
}

void putChar(Screen& s, unsigned char ch) {
    // The wrap waits for the next character, so filling column 80 of row 24 does not scroll yet.
    if (s.col > kCols) lineEnd(s);
    s.cells[s.row - 1][s.col - 1] = Cell{ch, s.fg, s.bg};
    ++s.col;
}

void writeText(Screen& s, std::string_view text) {
    // At column 71 the room is 10; at column 81 it is 0, so any non-empty text starts a new line.
    const int room = kCols + 1 - s.col;
    if (static_cast<long>(text.size()) > room && s.col != 1) lineEnd(s);
    for (char c : text) putChar(s, static_cast<unsigned char>(c));
}

std::string rowText(const Screen& s, int row) {
    std::string out;
    for (const Cell& c : s.cells[row - 1]) out.push_back(static_cast<char>(c.ch));
    return out;
}

// Row and column are not checked: they must be 1..25 and 1..80, so a cursor column of 81 must not
// be passed.
const Cell& cell(const Screen& s, int row, int col) {
    return s.cells[row - 1][col - 1];
}

}  // namespace korvanel::screen
