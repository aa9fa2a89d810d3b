/*
 * The baseline of the whole-process figures (bench/compare.py): the least a
 * C++ ncurses program does to show one line, built and linked as the
 * packaged program is (the package's flags, the shared libstdc++ and
 * ncursesw): takes the character encoding from the user's locale, as the
 * program does, takes the terminal, draws the line, waits for a key and gives
 * the terminal back.
 */
#include <curses.h>

#include <clocale>
#include <string>

int main() {
    std::setlocale(LC_CTYPE, "");
    const std::string line = "bare curses: one line";
    initscr();
    raw();
    noecho();
    mvaddstr(0, 0, line.c_str());
    refresh();
    getch();
    endwin();
    return 0;
}
