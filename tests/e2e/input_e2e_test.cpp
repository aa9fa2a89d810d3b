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
#include <thread>
#include <vector>

#include "support/scripted_terminal.h"
#include "support/tmux_driver.h"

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

bool waitForField(TmuxSession& s, const std::string& expected, int timeoutMs = 5000) {
    const auto start = Clock::now();
    while (msSince(start) < timeoutMs) {
        if (choiceField(s) == expected) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string repeated(std::string_view unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

// A paste longer than one read of the terminal, with a key whose bytes cross
// the end of that read: the key arrives whole.
TEST(PasteE2E, KeysCrossingTheEndOfAReadArriveWhole) {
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
    TempDir dir;
    TmuxSession s(dir.path);
    ASSERT_TRUE(s.waitForText("10 Quit")) << s.screen();
    s.paste(std::string(30000, 'a'));
    const auto pasted = Clock::now();
    s.sendKeys({"C-c"});
    EXPECT_EQ(s.waitForExit(3000), std::optional<int>(130)) << s.screen();
    // Drawing every key made this some 3 seconds, and it takes some 50 ms;
    // the bound of twice a quarter second leaves room for a busy machine.
    EXPECT_LT(msSince(pasted), 500);
    EXPECT_EQ(s.format("#{alternate_on}"), "0");
}

// strace can delay a system call; it needs to be installed and allowed to
// trace (no ptrace restrictions in the way).
bool straceWorks() {
    if (access("/usr/bin/strace", X_OK) != 0) return false;
    const char* argv[] = {"/usr/bin/strace", "-qq",       "-o",   "/dev/null", "-e",
                          "trace=none",      "/bin/true", nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int rc = posix_spawn(&child, argv[0], &quiet, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&quiet);
    int status = 0;
    return rc == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The screen before a save is on the terminal while the save runs: here its
// flushes are held up for a second and a half each.
TEST(SlowWorkE2E, SortingIsShownWhileTheSaveRuns) {
    if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here";
    TempDir dir;
    writeFileBytes(dir.path / "videos.dat",
                   "  000000Begin\r\n  2DR1Zulu\r\n  1CM3alien\r\n  3SF2Heat\r\n");
    // LeakSanitizer cannot work under a tracer: a sanitizer build leaves it out here.
    TmuxSession s(dir.path, {"ASAN_OPTIONS=detect_leaks=0"},
                  {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e",
                   "inject=fsync:delay_enter=1500000", programPath().string()});
    ASSERT_TRUE(s.waitForText("10 Quit")) << s.screen();
    s.typeLine("7");
    ASSERT_TRUE(s.waitForText("2  Tape Volume Number")) << s.screen();
    s.typeLine("1");
    const auto chosen = Clock::now();
    EXPECT_TRUE(s.waitForText("SORTING...please wait", 1400, 10)) << s.screen();
    EXPECT_LT(msSince(chosen), 1400) << "seen only after the first flush";
    ASSERT_TRUE(s.waitForText("10 Quit", 8000)) << s.screen();
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"),
              "  000000Begin\r\n  3SF2Heat\r\n  2DR1Zulu\r\n  1CM3alien\r\n");
    s.typeLine("10");
    EXPECT_EQ(s.waitForExit(5000), std::optional<int>(0)) << s.screen();
}

}  // namespace
}  // namespace korvanel::testing
