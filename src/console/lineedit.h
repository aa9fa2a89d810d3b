/*
 * The line editor behind readLine, kept apart from drawing: a pure edit step
 * over a text and a cursor, and the pure geometry of the echo (where each
 * character of the line lands on the screen, and when rows 1-24 scroll).
 */
#pragma once

#include <cstddef>
#include <string>

#include "console/keys.h"
#include "console/screen.h"

namespace korvanel {

constexpr std::size_t kMaxLineLength = 255;

struct LineEdit {
    std::string text;
    std::size_t cursor = 0;  // 0..text.size()
    bool insert = false;     // overwrite is the default for every line
};

// Ctrl-C never comes here: it ends the program as it arrives.
enum class EditResult { Changed, Unchanged, Beep, Done };

EditResult applyKey(LineEdit& e, Key key);

// Where a character of the echoed line goes: its cell, once rows 1-24 have
// scrolled up `scrolls` more times.
struct EchoPlace {
    int row = 1;
    int col = 1;  // 1..80, or 81: just after column 80 (atRowEnd)
    int scrolls = 0;
    bool operator==(const EchoPlace&) const = default;
};

// The place of the character at `offset` of a line whose echo began at
// startRow, startCol (where the prompt left the cursor; column 81 when it
// filled its row), after the echo has scrolled `scrolled` times. The echo
// writes as writing does: 80 characters a row, each further stretch of 80
// one row down; a stretch that would lie below row 24 scrolls rows 1-24 up
// first, moving the rows already written, but row 25, which never scrolls,
// keeps the line's first stretch when the echo began there. atRowEnd gives
// an offset that ends a row exactly its place just after column 80 of that
// row, rather than column 1 of the next (where Enter's line end goes from).
EchoPlace echoPlace(int startRow, int startCol, int scrolled, std::size_t offset, bool atRowEnd);

}  // namespace korvanel
