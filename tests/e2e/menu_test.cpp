/*
 * The main menu as the built program draws it in a real terminal: every cell
 * of the screen against the drawing table, a refused choice redrawing the
 * menu as it was, and quitting with status 0 and the terminal given back.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/scripted_terminal.h"
#include "support/tmux_driver.h"
#include "support/tools.h"

namespace korvanel::testing {
namespace {

struct Expected {
    char ch = ' ';
    int fg = 11;
    int bg = 1;
};

using Grid = std::array<std::array<Expected, 80>, 25>;

void paint(Grid& g, int row, int col, const std::string& text, int fg, int bg) {
    for (std::size_t i = 0; i < text.size(); ++i)
        g[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1) + i] = {text[i], fg,
                                                                                       bg};
}

// The menu screen as its drawing table lays it out, in drawing order.
Grid menuScreen() {
    Grid g{};
    const std::string blanks(44, ' ');
    for (int row = 5; row <= 21; ++row) paint(g, row, 20, blanks, 0, 0);
    for (int row = 4; row <= 20; ++row) paint(g, row, 18, blanks, 4, 4);
    paint(g, 5, 38, "MENU", 14, 4);
    paint(g, 2, 28, "Korvanel", 14, 1);
    paint(g, 7, 23, "Select number...", 14, 4);
    const std::vector<std::string> options = {
        "1  Search by Title",        "2  Search by Volume Number",
        "3  Search by Type Code",    "4  Search by Movie Rating",
        "5  Display List of Titles", "6  Send next output to (Printer/File)",
        "7  Sort File by...",        "8  Add a NEW Title",
        "9  Edit/Delete an Entry",   "10 Quit"};
    for (std::size_t i = 0; i < options.size(); ++i)
        paint(g, 9 + static_cast<int>(i), 23, options[i], 14, 4);
    return g;
}

// Compares the terminal with the grid; the version notice on row 23 is
// checked apart (its wording is the program's own). Blank cells show no
// foreground, so only their background is compared.
void expectScreen(TmuxSession& s, const Grid& g) {
    const auto cells = s.cells();
    ASSERT_EQ(cells.size(), 25u) << s.screen();
    int mismatches = 0;
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
            const Expected& e = g[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
            const TermCell& t =
                cells[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
            if (r == 23 && t.ch != " ") {
                EXPECT_EQ(pcColours(t), (PcColours{13, 1})) << "version notice at column " << c;
                continue;
            }
            const PcColours pc = pcColours(t);
            const bool ok =
                t.ch == std::string(1, e.ch) && pc.bg == e.bg && (e.ch == ' ' || pc.fg == e.fg);
            if (!ok && ++mismatches <= 10) {
                ADD_FAILURE() << "row " << r << " column " << c << ": '" << t.ch << "' " << pc.fg
                              << " on " << pc.bg << ", expected '" << e.ch << "' " << e.fg << " on "
                              << e.bg;
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << s.screen();
}

TEST(MenuScreen, DrawnCellByCellThenRefusedChoiceRedrawsAndQuitEndsWithZero) {
    KORVANEL_NEEDS("tmux");
    TempDir dir;
    TmuxSession s(dir.path);
    ASSERT_TRUE(s.waitForText("10 Quit")) << s.screen();
    expectScreen(s, menuScreen());
    const std::string notice = s.lines()[22];
    EXPECT_EQ(notice.substr(0, 11), std::string(11, ' '));
    EXPECT_NE(notice[11], ' ') << "the version notice starts at column 12";
    EXPECT_NE(notice.find("2.2"), std::string::npos) << notice;
    EXPECT_EQ(s.cursor(), (std::pair<int, int>{19, 23}));

    // The typed choice is echoed in yellow on red inside the panel.
    s.sendText("11");
    ASSERT_TRUE(s.waitForText("11", kWaitMs, 19));
    const TermCell typed = s.cells()[18][22];
    EXPECT_EQ(typed.ch, "1");
    EXPECT_EQ(pcColours(typed), (PcColours{14, 4}));
    EXPECT_EQ(s.cursor(), (std::pair<int, int>{19, 25}));

    // 11 is refused: the menu comes back whole, the typed text gone.
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitForGone("11")) << s.screen();
    ASSERT_TRUE(s.waitForText("10 Quit"));
    expectScreen(s, menuScreen());
    EXPECT_EQ(s.cursor(), (std::pair<int, int>{19, 23}));
    EXPECT_EQ(s.lines()[22], notice);

    s.typeLine("10");
    ASSERT_TRUE(s.waitForText("thank you")) << s.screen();
    const auto banner = s.cells();
    const std::string row20 = s.lines()[19];
    const std::size_t first = row20.find_first_not_of(' ');
    ASSERT_EQ(first, 12u) << row20;
    EXPECT_EQ(pcColours(banner[19][12]), (PcColours{14, 1}));
    EXPECT_EQ(pcColours(banner[0][0]).bg, 1);
    EXPECT_EQ(s.waitForExit(), std::optional<int>(0));
    // The terminal is given back: the program's screen is gone.
    EXPECT_EQ(s.screen().find("thank you"), std::string::npos) << s.screen();
}

TEST(MenuScreen, RefusedChoicesLeaveTheProgramAtTheMenu) {
    KORVANEL_NEEDS("tmux");
    TempDir dir;
    TmuxSession s(dir.path);
    ASSERT_TRUE(s.waitForText("10 Quit"));
    for (const char* choice : {"abc", "0.5", "10.5", "-2"}) {
        s.typeLine(choice);
        ASSERT_TRUE(s.waitForGone(choice)) << choice << "\n" << s.screen();
        ASSERT_TRUE(s.waitForText("Select number...", kWaitMs, 7));
        EXPECT_TRUE(s.running()) << choice;
    }
    expectScreen(s, menuScreen());
    s.typeLine("1 0");
    EXPECT_EQ(s.waitForExit(), std::optional<int>(0)) << s.screen();
}

}  // namespace
}  // namespace korvanel::testing
