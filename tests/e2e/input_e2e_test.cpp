/*
 * Typing and pasting in a real terminal: pastes that outlast the Esc timeout
 * keep every key whole, Ctrl-C behind a long paste ends the program at once,
 * and a screen followed by slow work is on the terminal while the work runs.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/catalogue_file.h"
#include "support/scripted_terminal.h"
#include "support/tmux_driver.h"
#include "support/tools.h"

extern char** environ;

namespace korvanel::testing {
namespace {

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point t) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// The menu's choice field as shown: row 19 from column 23 and the rows below
// it that a long line wraps onto, trailing blanks dropped.
std::string choiceField(TmuxSession& s) {
    const std::vector<std::string> rows = s.lines();
    if (rows.size() < 22) return {};
    std::string field = rows[18].substr(22);
    for (int r = 19; r <= 21; ++r) field += rows[static_cast<std::size_t>(r)];
    while (!field.empty() && field.back() == ' ') field.pop_back();
    return field;
}

bool waitForField(TmuxSession& s, const std::string& expected) {
    return waitUntil([&] { return choiceField(s) == expected; });
}

std::string repeated(std::string_view unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

// A paste longer than one read of the terminal, with a key whose bytes cross
// the end of that read: the key arrives whole.
TEST(PasteE2E, KeysCrossingTheEndOfAReadArriveWhole) {
    KORVANEL_NEEDS("tmux");
    struct Case {
        const char* name;
        std::string pasted;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"254 a, cursor left, X", std::string(254, 'a') + "\x1b[DX", std::string(253, 'a') + "X"},
        {"255 a, cursor left, X", std::string(255, 'a') + "\x1b[DX", std::string(254, 'a') + "X"},
        {"510 a, cursor left, X", std::string(510, 'a') + "\x1b[DX", std::string(254, 'a') + "X"},
        {"201 a, 40 e-acute", std::string(201, 'a') + repeated("\xc3\xa9", 40),
         std::string(201, 'a') + repeated("\xc3\xa9", 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        TmuxSession s(dir.path);
        ASSERT_TRUE(s.waitForText("10 Quit")) << s.screen();
        s.paste(c.pasted);
        EXPECT_TRUE(waitForField(s, c.shown)) << "[" << choiceField(s) << "]";
        s.sendKeys({"Escape"});
        s.typeLine("10");
        EXPECT_EQ(s.waitForExit(), std::optional<int>(0)) << s.screen();
    }
}

// The program takes the paste's keys without drawing each one, and a Ctrl-C
// typed behind them does not wait for them.
TEST(PasteE2E, CtrlCRightAfterALongPasteEndsTheProgramAtOnce) {
    KORVANEL_NEEDS("tmux");
    TempDir dir;
    TmuxSession s(dir.path);
    ASSERT_TRUE(s.waitForText("10 Quit")) << s.screen();
    s.paste(std::string(30000, 'a'));
    const auto pasted = Clock::now();
    s.sendKeys({"C-c"});
    EXPECT_EQ(s.waitForExit(), std::optional<int>(130)) << s.screen();
    // Drawing every key made this some 3 seconds, and it takes some 50 ms;
    // the bound of twice a quarter second leaves room for a busy machine.
    EXPECT_LT(msSince(pasted), 500);
    EXPECT_EQ(s.format("#{alternate_on}"), "0");
}

// The screen before a save is on the terminal while the save runs: here its
// flushes are held up for a second and a half each.
TEST(SlowWorkE2E, SortingIsShownWhileTheSaveRuns) {
    KORVANEL_NEEDS("tmux");
    KORVANEL_SKIP_IF(straceCannotTrace());
    TempDir dir;
    writeFileBytes(dir.path / "videos.dat",
                   catalogueOf({"  2DR1Zulu", "  1CM3alien", "  3SF2Heat"}));
    // LeakSanitizer cannot work under a tracer: a sanitizer build leaves it out here.
    TmuxSession s(dir.path, {"ASAN_OPTIONS=detect_leaks=0"},
                  {*findProgram("strace"), "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync",
                   "-e", "inject=fsync:delay_enter=1500000", programPath().string()});
    ASSERT_TRUE(s.waitForText("10 Quit")) << s.screen();
    s.typeLine("7");
    ASSERT_TRUE(s.waitForText("2  Tape Volume Number")) << s.screen();
    s.typeLine("1");
    const auto chosen = Clock::now();
    EXPECT_TRUE(s.waitForText("SORTING...please wait", kWaitMs, 10)) << s.screen();
    EXPECT_LT(msSince(chosen), 1400) << "seen only after the first flush";
    ASSERT_TRUE(s.waitForText("10 Quit")) << s.screen();
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"),
              catalogueOf({"  3SF2Heat", "  2DR1Zulu", "  1CM3alien"}));
    s.typeLine("10");
    EXPECT_EQ(s.waitForExit(), std::optional<int>(0)) << s.screen();
}

// Option 8 saves each title as it is accepted; a line appended by hand while
// that save's folder flush is held up is not taken for the program's own, so
// the next title's save keeps it and says the file was changed.
TEST(SlowWorkE2E, ALineAddedByHandDuringATitlesSaveIsKeptWithTheNextTitle) {
    KORVANEL_NEEDS("tmux");
    KORVANEL_SKIP_IF(straceCannotTrace());
    TempDir dir;
    const std::string old = catalogueOf({"  2DR1Zulu"});
    writeFileBytes(dir.path / "videos.dat", old);
    TmuxSession s(dir.path, {"ASAN_OPTIONS=detect_leaks=0"},
                  {*findProgram("strace"), "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync",
                   "-e", "inject=fsync:delay_enter=1500000", programPath().string()});
    ASSERT_TRUE(s.waitForText("10 Quit")) << s.screen();
    s.typeLine("8");
    ASSERT_TRUE(s.waitForText("Enter Tape Volume:")) << s.screen();
    s.typeLine("5");
    s.typeLine("sf");
    s.typeLine("2");
    s.typeLine("First");
    ASSERT_TRUE(s.waitForText("Add another title?")) << s.screen();
    s.typeLine("y");
    // The new file is in place once it holds the title; its folder's flush
    // is then held up for a second and a half.
    const std::string first = old + "  5SF2First\r\n";
    ASSERT_TRUE(waitUntil([&] { return readFileBytes(dir.path / "videos.dat") == first; }, kWaitMs,
                          std::chrono::milliseconds(2)))
        << readFileBytes(dir.path / "videos.dat");
    const std::string byHand = "  8SF1Typed by hand\r\n";
    {
        std::FILE* f = std::fopen((dir.path / "videos.dat").c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fputs(byHand.c_str(), f);
        std::fclose(f);
    }
    ASSERT_TRUE(s.waitForText("Enter Tape Volume:")) << s.screen();
    s.typeLine("6");
    s.typeLine("dr");
    s.typeLine("1");
    s.typeLine("Second");
    // The second title is saved into the file as it is now, the hand's line kept.
    ASSERT_TRUE(s.waitForText("Add another title?")) << s.screen();
    EXPECT_TRUE(s.waitForText("the entry was added to it.")) << s.screen();
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), first + byHand + "  6DR1Second\r\n");
    s.typeLine("n");
    ASSERT_TRUE(s.waitForText("10 Quit")) << s.screen();
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), first + byHand + "  6DR1Second\r\n");
    s.typeLine("10");
    EXPECT_EQ(s.waitForExit(), std::optional<int>(0)) << s.screen();
}

}  // namespace
}  // namespace korvanel::testing
