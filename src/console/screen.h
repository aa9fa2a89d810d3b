/*
 * The 25x80 screen model: cells (byte, foreground, background), cursor and
 * current colours. It knows nothing about terminals; a backend draws it.
 *
 * Rules kept here:
 *  - rows and columns count from 1; rows 1..24 scroll, row 25 never does;
 *  - a text longer than the room left on the row starts on a new line unless
 *    the cursor is in column 1;
 *  - after column 80 the next character goes to column 1 of the next row, and
 *    a line end right after column 80 moves down one row only (column 81 is
 *    the "pending wrap" position);
 *  - a line end on row 24 or 25 scrolls rows 1..24 up, the new row 24 blank
 *    in the current colours, cursor at row 24 column 1.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvanel {

constexpr int kRows = 25;
constexpr int kCols = 80;

struct Cell {
    unsigned char ch = ' ';
    std::uint8_t fg = 7;
    std::uint8_t bg = 0;
    bool operator==(const Cell&) const = default;
};

struct Screen {
    std::array<std::array<Cell, kCols>, kRows> cells{};  // [row-1][col-1]
    int row = 1;
    int col = 1;  // 1..81; 81 means a character filled column 80
    std::uint8_t fg = 7;
    std::uint8_t bg = 0;
};

namespace screen {

void setColours(Screen& s, int fg, int bg);
void clear(Screen& s);
void moveCursor(Screen& s, int row, int col);
// One character at the cursor, wrapping after column 80.
void putChar(Screen& s, unsigned char ch);
void lineEnd(Screen& s);
// The write rule: a new line first when the text does not fit and the cursor
// is not in column 1, then the characters.
void writeText(Screen& s, std::string_view text);
// The bytes of one row, for tests and diagnostics.
std::string rowText(const Screen& s, int row);
const Cell& cell(const Screen& s, int row, int col);

}  // namespace screen
}  // namespace korvanel
