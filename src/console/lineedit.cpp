/*
 * readLine's edit step: Backspace, Delete, Left, Right, Home, End, Insert
 * (overwrite <-> insert), Esc erasing the line, Enter, Ctrl-C, and printable
 * bytes up to 255 characters (a key past the limit beeps, and so does a
 * typed character the code page cannot hold).
 */
#include "console/lineedit.h"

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
        case kKeyCtrlC:
            return EditResult::Interrupt;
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

}  // namespace korvanel
