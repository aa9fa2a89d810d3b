/*
 * Writes bench/menu_frame.inc, the frame the bare ncurses program of the
 * whole-process figures draws: the program's main menu, taken from its own
 * screen model when it first waits for a choice (run in-process against the
 * scripted terminal, in an empty temporary folder), as the ncurses terminal
 * lays it down on a terminal of sixteen colours or more:
 *  - each row as runs of equal cells, each run one glyph in one colour pair;
 *  - the colour pairs numbered from 1 in the order the first frame makes
 *    them, each the ANSI foreground and background of a PC colour;
 *  - the cursor where the frame leaves it.
 *
 *   build/bench/korvanel_menu_frame > bench/menu_frame.inc
 *
 * bench/compare.py checks that the bare program's frame is the program's.
 */
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "support/scripted_terminal.h"

namespace {

using korvanel::Cell;

// The curses name of the ANSI colour of each PC colour 0..7.
constexpr const char* kAnsiName[8] = {"COLOR_BLACK",  "COLOR_BLUE", "COLOR_GREEN",
                                      "COLOR_CYAN",   "COLOR_RED",  "COLOR_MAGENTA",
                                      "COLOR_YELLOW", "COLOR_WHITE"};

// A PC colour 0..15 as the ANSI colour a sixteen-colour terminal shows.
std::string ansiColour(int pc) {
    return std::string(kAnsiName[pc & 7]) + (pc >= 8 ? " + 8" : "");
}

// A character as a C++ wide character literal.
std::string wideLiteral(char32_t cp) {
    if (cp >= 0x20 && cp < 0x7F && cp != '\'' && cp != '\\')
        return std::string("L'") + static_cast<char>(cp) + "'";
    char buf[24];
    std::snprintf(buf, sizeof buf, "L'\\x%04X'", static_cast<unsigned>(cp));
    return buf;
}

}  // namespace

int main() {
    korvanel::testing::TempDir dir;
    korvanel::testing::installScriptedTerminal();
    // The run stops at the menu's first wait for a choice, its frame drawn.
    if (korvanel::testing::runScripted() != -1) {
        std::fprintf(stderr, "the program ended before its menu waited for a choice\n");
        return 1;
    }
    const korvanel::Screen& s = korvanel::theScreen();

    std::array<int, 256> pairOf{};  // fg * 16 + bg -> pair, 0 until made
    std::vector<std::string> pairs;
    std::vector<std::string> runs;
    for (int r = 0; r < korvanel::kRows; ++r) {
        const auto& cells = s.cells[static_cast<std::size_t>(r)];
        for (std::size_t c = 0; c < cells.size();) {
            std::size_t end = c + 1;
            while (end < cells.size() && cells[end] == cells[c]) ++end;
            const Cell& cell = cells[c];
            const int key = (cell.fg & 15) * 16 + (cell.bg & 15);
            if (pairOf[static_cast<std::size_t>(key)] == 0) {
                pairs.push_back("{" + ansiColour(cell.fg & 15) + ", " + ansiColour(cell.bg & 15) +
                                "}");
                pairOf[static_cast<std::size_t>(key)] = static_cast<int>(pairs.size());
            }
            runs.push_back("{" + std::to_string(r) + ", " + std::to_string(c) + ", " +
                           std::to_string(end - c) + ", " +
                           wideLiteral(korvanel::cp437::toUnicode(cell.ch)) + ", " +
                           std::to_string(pairOf[static_cast<std::size_t>(key)]) + "}");
            c = end;
        }
    }
    const int row = s.row < 1 ? 1 : s.row > korvanel::kRows ? korvanel::kRows : s.row;
    const int col = s.col < 1 ? 1 : s.col > korvanel::kCols ? korvanel::kCols : s.col;

    std::printf(
        "// The program's main menu at 80x25, as its ncurses terminal lays it down.\n"
        "// Written by build/bench/korvanel_menu_frame (bench/menu_frame.cpp): do not edit.\n\n");
    std::printf("// {foreground, background} of colour pairs 1, 2, ...\n");
    std::printf("constexpr short kFramePairs[][2] = {\n");
    for (const std::string& p : pairs) std::printf("    %s,\n", p.c_str());
    std::printf("};\n\n// {row, column, cells, glyph, pair}, row by row (from 0).\n");
    std::printf("constexpr FrameRun kFrameRuns[] = {\n");
    for (const std::string& run : runs) std::printf("    %s,\n", run.c_str());
    std::printf("};\n\nconstexpr int kFrameCursorRow = %d;\nconstexpr int kFrameCursorCol = %d;\n",
                row - 1, col - 1);
    return 0;
}
