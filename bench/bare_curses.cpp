/*
 * The baseline of the whole-process figures (bench/compare.py): the least a
 * C++ ncurses program does to show one line, linked as the program is (the
 * shared libstdc++ and ncursesw): takes the terminal in the user's locale,
 * draws the line, waits for a key and gives the terminal back.
 */
#include <curses.h>

#include <clocale>
#include <string>

int main() {
    std::setlocale(LC_ALL, "");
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
