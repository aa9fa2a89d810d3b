/*
 * The baseline of the whole-process figures (bench/compare.py): the least a
 * C++ ncurses program does to show the program's main menu, the same cells in
 * the same colours, built and linked as the packaged program is (the
 * package's flags, the same shared libraries: bench/CMakeLists.txt keeps
 * libstdc++, libm and libgcc_s, which it calls nothing of). The frame is data
 * (menu_frame.inc, written from the program's own screen model); everything
 * else is done as the program's terminal does it: the character encoding
 * from the user's locale, the terminal taken with the same modes, the colour
 * pairs made in the same order, each row laid down run by run, the cursor
 * placed, the frame sent in one write; then a key, and the terminal given
 * back. It assumes a terminal of sixteen colours or more, as compare.py's.
 */
#include <curses.h>

#include <clocale>
#include <cstdio>

namespace {

struct FrameRun {
    int row;
    int col;
    int cells;
    wchar_t glyph;
    short pair;
};

#include "menu_frame.inc"

}  // namespace

int main() {
    std::setlocale(LC_CTYPE, "");
    SCREEN* term = newterm(nullptr, stdout, stdin);
    if (term == nullptr) return 1;
    set_term(term);
    raw();
    noecho();
    nonl();
    keypad(stdscr, FALSE);
    meta(stdscr, TRUE);
    typeahead(-1);
    if (has_colors()) start_color();
    short pair = 1;
    for (const auto& colours : kFramePairs) init_pair(pair++, colours[0], colours[1]);
    for (const FrameRun& run : kFrameRuns) {
        const wchar_t glyph[2] = {run.glyph, L'\0'};
        cchar_t cc;
        setcchar(&cc, glyph, A_NORMAL, run.pair, nullptr);
        mvhline_set(run.row, run.col, &cc, run.cells);
    }
    curs_set(1);
    move(kFrameCursorRow, kFrameCursorCol);
    // A screen that has not been through endwin flushes after every cursor
    // movement; after one, the frame goes out in one write (as the program's).
    endwin();
    refresh();
    getch();
    endwin();
    std::fflush(stdout);
    return 0;
}
