// The finding commands of the built program beside the menu: titles with
// accents typed at option 8 found from the shell while the program holds the
// catalogue, and the title order that sets articles aside shown by option 5.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/scripted_terminal.h"
#include "support/tmux_driver.h"
#include "support/tools.h"

namespace korvanel::testing {
namespace {

constexpr const char* kMenuMark = "Select number...";
const std::vector<std::string> kUtf8 = {"LC_ALL=C.UTF-8"};

TEST(FindingE2E, TitlesTypedWithAccentsAreFoundFromTheShellWhileTheProgramRuns) {
    KORVANEL_NEEDS("tmux");
    const TempDir dir;
    TmuxSession s(dir.path);
    ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
    s.typeLine("8");
    const std::vector<std::vector<std::string>> entries = {
        {"12", "cm", "1", "Amélie"},
        {"10", "dr", "2", "Der Himmel über Berlin"},
        {"3", "th", "4", "Heat"},
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::vector<std::string>& e = entries[i];
        answer(s, "Enter Tape Volume: ", e[0]);
        answer(s, "Enter Code (see below): ", e[1]);
        answer(s, "Enter Rating Number (see below): ", e[2]);
        answer(s, "Enter Title: ", e[3]);
        answer(s, "Add another title?", i + 1 < entries.size() ? "y" : "n");
        if (HasFatalFailure()) return;
    }
    ASSERT_TRUE(s.waitForText(kMenuMark, 8000)) << s.screen();

    // The program holds the catalogue; a search only reads it.
    Finished f = runCommand(dir.path, {"search", "AMÉ"}, kUtf8);
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.out, "  1   12  CM   G    Amélie\n");
    EXPECT_EQ(f.err, "");
    f = runCommand(dir.path, {"search", "ÜBER", "code:DR"}, kUtf8);
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.out, "  2   10  DR   PG   Der Himmel über Berlin\n");
    // "Which tape is Heat on?"
    f = runCommand(dir.path, {"search", "heat"}, kUtf8);
    EXPECT_EQ(f.out, "  3    3  TH   R    Heat\n");
    f = runCommand(dir.path, {"search", "amelie", "volume:1-9"}, kUtf8);
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.out, "");
    f = runCommand(dir.path, {"search", "volume:9-1"}, kUtf8);
    EXPECT_EQ(f.status, 2);
    EXPECT_NE(f.err.find("Try 'korvanel --help'"), std::string::npos) << f.err;
    // A locale that has no é shows a question mark.
    f = runCommand(dir.path, {"search", "ame"}, {"LC_ALL=C"});
    EXPECT_EQ(f.out, "  1   12  CM   G    Am?lie\n");
    // Sorting changes the file, so it waits for the program to end.
    f = runCommand(dir.path, {"sort", "title"}, kUtf8);
    EXPECT_EQ(f.status, 1);
    EXPECT_NE(f.err.find("already open in another Korvanel"), std::string::npos) << f.err;
    s.typeLine("10");
    EXPECT_EQ(s.waitForExit(), std::optional<int>(0)) << s.screen();
}

// The rows of the screen that hold each text, in the order given.
std::vector<int> rowsOf(TmuxSession& s, const std::vector<std::string>& texts) {
    const std::vector<std::string> lines = s.lines();
    std::vector<int> rows;
    for (const std::string& t : texts) {
        int row = 0;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(t) != std::string::npos) row = static_cast<int>(i) + 1;
        rows.push_back(row);
    }
    return rows;
}

TEST(FindingE2E, SortingWithTheArticlesAsideIsTheOrderOption5Shows) {
    KORVANEL_NEEDS("tmux");
    const TempDir dir;
    writeFileBytes(dir.path / "videos.dat",
                   "  000000Begin\r\n  1DR4The Thing\r\n  2DR2La Haine\r\n  3CM1Zelig\r\n"
                   "  4DR1L'Atalante\r\n  5SF3The Abyss\r\n  6DR2La dolce vita\r\n");
    const Finished f = runCommand(dir.path, {"sort", "title", "--ignore-articles"}, kUtf8);
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.out, "Sorted 6 entries of videos.dat by title, leading articles aside.\n");
    // The titles are stored as they were.
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"),
              "  000000Begin\r\n  5SF3The Abyss\r\n  4DR1L'Atalante\r\n  6DR2La dolce vita\r\n"
              "  2DR2La Haine\r\n  1DR4The Thing\r\n  3CM1Zelig\r\n");

    TmuxSession s(dir.path);
    ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
    s.typeLine("5");
    ASSERT_TRUE(s.waitForText("Press a key to continue")) << s.screen();
    const std::vector<int> rows =
        rowsOf(s, {"The Abyss", "L'Atalante", "La dolce vita", "La Haine", "The Thing", "Zelig"});
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_NE(rows[i], 0) << i << "\n" << s.screen();
        if (i > 0) {
            EXPECT_EQ(rows[i], rows[i - 1] + 1) << i << "\n" << s.screen();
        }
    }
}

}  // namespace
}  // namespace korvanel::testing
