/*
 * readLine's edit step: Backspace, Delete, Left, Right, Home, End, Insert
 * (overwrite <-> insert), Esc erasing the line, Enter, and printable bytes up
 * to 255 characters (a key past the limit beeps, and so does a typed
 * character the code page cannot hold). And the echo's geometry (see
 * lineedit.h).
 */
#include "console/lineedit.h"

#include <algorithm>

namespace korvanel {

namespace {

bool isTyped(int code) {
    return code >= 32 && code <= 255 && code != 127;
}

}  // namespace

EditResult applyKey(LineEdit& e, Key key) {
    switch (key.code) {
        case kKeyEnter:
            return EditResult::Done;
        case kKeyEsc:
            if (e.text.empty()) return EditResult::Unchanged;
            e.text.clear();
            e.cursor = 0;
            return EditResult::Changed;
        case kKeyBackspace:
        case 127:
            if (e.cursor == 0) return EditResult::Unchanged;
            e.text.erase(--e.cursor, 1);
            return EditResult::Changed;
        case KeyDelete:
            if (e.cursor >= e.text.size()) return EditResult::Unchanged;
            e.text.erase(e.cursor, 1);
            return EditResult::Changed;
        case KeyLeft:
            if (e.cursor == 0) return EditResult::Unchanged;
            --e.cursor;
            return EditResult::Changed;
        case KeyRight:
            if (e.cursor >= e.text.size()) return EditResult::Unchanged;
            ++e.cursor;
            return EditResult::Changed;
        case KeyHome:
            e.cursor = 0;
            return EditResult::Changed;
        case KeyEnd:
            e.cursor = e.text.size();
            return EditResult::Changed;
        case KeyInsert:
            e.insert = !e.insert;
            return EditResult::Unchanged;
        case KeyUnstorable:
            return EditResult::Beep;
        default:
            break;
    }
    if (!isTyped(key.code)) return EditResult::Unchanged;
    const char ch = static_cast<char>(key.code);
    if (e.cursor < e.text.size() && !e.insert) {
        e.text[e.cursor++] = ch;
        return EditResult::Changed;
    }
    if (e.text.size() >= kMaxLineLength) return EditResult::Beep;
    e.text.insert(e.cursor++, 1, ch);
    return EditResult::Changed;
}

EchoPlace echoPlace(int startRow, int startCol, int scrolled, std::size_t offset, bool atRowEnd) {
    const long pos = static_cast<long>(startCol - 1) + static_cast<long>(offset);
    int stretch = static_cast<int>(pos / kCols);
    int col = static_cast<int>(pos % kCols) + 1;
    if (atRowEnd && col == 1 && pos > 0) {
        --stretch;
        col = kCols + 1;
    }
    EchoPlace place;
    place.col = col;
    if (stretch == 0) {
        // Row 25 never scrolls; any other row has moved up with each scroll.
        place.row = std::clamp(startRow < kRows ? startRow - scrolled : kRows, 1, kRows);
        return place;
    }
    // The second stretch goes on the row below the first, or on row 25's
    // own row when the line began there, as writing does.
    const int secondRow = (startRow < kRows ? startRow + 1 : kRows) - scrolled;
    const int row = secondRow + stretch - 1;
    place.scrolls = std::max(0, row - (kRows - 1));
    place.row = std::max(1, row - place.scrolls);
    return place;
}

}  // namespace korvanel
