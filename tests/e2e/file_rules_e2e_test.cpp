// The catalogue file's reading rules in the built program, on files made by
// other programs: Unix line ends, lines appended with `echo`, and a file made
// by hand without the sentinel line. Every entry is listed, found and kept
// as an entry of its own by the next save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/catalogue_file.h"
#include "support/scripted_terminal.h"
#include "support/tmux_driver.h"
#include "support/tools.h"

namespace korvanel::testing {
namespace {

constexpr const char* kMenuMark = "Select number...";
constexpr const char* kPrompt = "Press a key to continue, Esc for Menu.";

// The rows from row 3 on, as far as the first blank one, without trailing
// blanks: a report's record lines.
std::vector<std::string> recordRows(TmuxSession& s) {
    std::vector<std::string> out;
    const std::vector<std::string> rows = s.lines();
    for (std::size_t r = 2; r < rows.size(); ++r) {
        std::string text = rows[r];
        text.erase(text.find_last_not_of(' ') + 1);
        if (text.empty()) break;
        out.push_back(text);
    }
    return out;
}

// Runs a report from the menu (answering its prompt when it has one) and
// gives its record rows, back at the menu.
std::vector<std::string> report(TmuxSession& s, const char* option, const char* answer = nullptr) {
    EXPECT_TRUE(s.waitForText(kMenuMark)) << s.screen();
    s.typeLine(option);
    if (answer != nullptr) {
        EXPECT_TRUE(s.waitForText("Enter Tape Volume Number: ")) << s.screen();
        s.typeLine(answer);
    }
    EXPECT_TRUE(s.waitForText(kPrompt, kWaitMs, 23)) << s.screen();
    std::vector<std::string> rows = recordRows(s);
    s.sendText("x");
    EXPECT_TRUE(s.waitForText(kMenuMark)) << s.screen();
    return rows;
}

// Sorts by title (option 7, choice 1): a save of every line, then the
// restart reads the file again.
void sortByTitle(TmuxSession& s) {
    ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
    s.typeLine("7");
    ASSERT_TRUE(s.waitForText("2  Tape Volume Number")) << s.screen();
    s.typeLine("1");
    ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
}

TEST(FileRulesE2E, AFileWithUnixLineEndsListsEachEntry) {
    KORVANEL_NEEDS("tmux");
    TempDir dir;
    writeFileBytes(dir.path / "videos.dat", "  000000Begin\n  2DR4Heat\n  1SF3Alien\n");
    TmuxSession s(dir.path);
    EXPECT_EQ(report(s, "5"), (std::vector<std::string>{"   1     2    R       DR      Heat",
                                                        "   2     1   PG13     SF      Alien"}));
    sortByTitle(s);
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), catalogueOf({"  1SF3Alien", "  2DR4Heat"}));
}

TEST(FileRulesE2E, LinesAppendedWithEchoAreEntriesOfTheirOwn) {
    KORVANEL_NEEDS("tmux");
    TempDir dir;
    writeFileBytes(dir.path / "videos.dat", kSentinelLine +
                                                "  1SF3Alien\r\n  2DR4Heat\r\n"
                                                "  3CM1Airplane\n  3DR2Jaws\n");
    TmuxSession s(dir.path);
    EXPECT_EQ(report(s, "2", "3"), (std::vector<std::string>{" 3      3    G       CM     Airplane",
                                                             " 4      3    PG      DR     Jaws"}));
    sortByTitle(s);
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"),
              catalogueOf({"  3CM1Airplane", "  1SF3Alien", "  2DR4Heat", "  3DR2Jaws"}));
    EXPECT_EQ(report(s, "5"),
              (std::vector<std::string>{
                  "   1     3    G       CM      Airplane", "   2     1   PG13     SF      Alien",
                  "   3     2    R       DR      Heat", "   4     3    PG      DR      Jaws"}));
}

TEST(FileRulesE2E, AFirstLineThatIsAnEntryIsEntryOneAndGetsTheSentinelLineAtTheNextSave) {
    KORVANEL_NEEDS("tmux");
    TempDir dir;
    const std::string handMade = "  2DR4Heat\r\n  1SF3Alien\r\n";
    writeFileBytes(dir.path / "videos.dat", handMade);
    TmuxSession s(dir.path);
    EXPECT_EQ(report(s, "5"), (std::vector<std::string>{"   1     2    R       DR      Heat",
                                                        "   2     1   PG13     SF      Alien"}));
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), handMade) << "the load changed the file";
    sortByTitle(s);
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), catalogueOf({"  1SF3Alien", "  2DR4Heat"}));
    EXPECT_EQ(report(s, "5"), (std::vector<std::string>{"   1     1   PG13     SF      Alien",
                                                        "   2     2    R       DR      Heat"}));
}

}  // namespace
}  // namespace korvanel::testing
