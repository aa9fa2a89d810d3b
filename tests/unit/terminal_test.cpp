// The ncurses terminal backend run in-process on a pseudo-terminal: which
// terminal types it takes, the notice for a small window and the keys typed
// while it stands, Ctrl-C typed behind a long run of keys, and a key whose
// bytes arrive apart.
#include "console/terminal.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "support/pseudo_terminal.h"
#include "support/scripted_terminal.h"

namespace korvanel {
namespace {

using testing::PseudoTerminal;

// (An unknown type, refused the same way, and an unset TERM are tried end to
// end: ncurses keeps a little memory of every type it fails to set up.)
TEST(TerminalStart, RefusesTypesThatCannotAddressTheCursorOrClearTheScreen) {
    struct Case {
        const char* type;
        const char* reason;  // empty: taken
    };
    const std::vector<Case> cases = {
        {"xterm-256color", ""},
        {"vt100", ""},
        {"linux", ""},
        {"dumb",
         "cannot use the terminal type \"dumb\": it cannot address the cursor or clear "
         "the screen"},
        // Clear-screen without cursor addressing, and the reverse.
        {"adm3",
         "cannot use the terminal type \"adm3\": it cannot address the cursor or clear "
         "the screen"},
        {"glasstty",
         "cannot use the terminal type \"glasstty\": it cannot address the cursor or clear "
         "the screen"},
        {"avatar0",
         "cannot use the terminal type \"avatar0\": it cannot address the cursor or clear "
         "the screen"},
        {"",
         "cannot use the terminal: TERM is not set (it names the terminal's type, such as "
         "xterm-256color)"},
    };
    for (const Case& c : cases) {
        PseudoTerminal pty;
        const Result<Backend> backend = terminal::startOn(pty.slave, pty.slave, c.type);
        EXPECT_EQ(backend.ok(), *c.reason == '\0') << c.type;
        EXPECT_EQ(backend.ok() ? "" : backend.message(), c.reason) << c.type;
        terminal::stop();
    }
}

// The user's locale gives the character encoding and nothing else: the C
// library's messages, numbers and orders stay the program's own (English).
TEST(TerminalStart, TakesOnlyTheCharacterEncodingFromTheLocale) {
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
    std::setlocale(LC_ALL, "C");
    const char* previous = std::getenv("LC_ALL");
    const std::string saved = previous != nullptr ? previous : "";
    setenv("LC_ALL", "C.UTF-8", 1);
    PseudoTerminal pty;
    const Result<Backend> backend = terminal::startOn(pty.slave, pty.slave, "xterm-256color");
    const std::string ctype = std::setlocale(LC_CTYPE, nullptr);
    const std::string messages = std::setlocale(LC_MESSAGES, nullptr);
    const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
    terminal::stop();
    std::setlocale(LC_ALL, "C");
    if (previous != nullptr) {
        setenv("LC_ALL", saved.c_str(), 1);
    } else {
        unsetenv("LC_ALL");
    }
    ASSERT_TRUE(backend) << backend.message();
    EXPECT_EQ(ctype, "C.UTF-8");
    EXPECT_EQ(messages, "C");
    EXPECT_EQ(numeric, "C");
}

TEST(TerminalNotice, NamesTheWindowSizeAndWrapsIntoIt) {
    struct Case {
        int cols;
        int rows;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {80, 24, {"This window is 80x24. Please make it at least 80 columns by 25 rows."}},
        {100, 20, {"This window is 100x20. Please make it at least 80 columns by 25 rows."}},
        {40, 10, {"This window is 40x10. Please make it at", "least 80 columns by 25 rows."}},
        {20, 3, {"This window is 20x3.", "Please make it at", "least 80 columns by"}},
        {1, 1, {"T"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(terminal::smallWindowLines(c.cols, c.rows), c.shown) << c.cols << "x" << c.rows;
    }
}

// The backend started on pty as an xterm.
void startXterm(PseudoTerminal& pty, std::optional<Backend>& backend) {
    Result<Backend> started = terminal::startOn(pty.slave, pty.slave, "xterm-256color");
    ASSERT_TRUE(started) << started.message();
    backend = std::move(*started);
}

// Ctrl-C typed after a paste the program has not yet worked through ends it
// before any of the paste is taken.
TEST(TerminalInput, CtrlCGoesBeforeKeysAlreadyQueued) {
    PseudoTerminal pty;
    std::optional<Backend> backend;
    ASSERT_NO_FATAL_FAILURE(startXterm(pty, backend));
    setBackend(std::move(*backend));
    theScreen() = Screen{};
    pty.type(std::string(4000, 'a') + "\x03");
    ASSERT_TRUE(pty.waitReadable(4001));  // all of it at once: the terminal holds 4095
    int status = -1;
    try {
        (void)readLine("");
    } catch (const ProgramEnd& end) {
        status = end.status;
    }
    const std::string echoed = testing::screenRow(1);
    terminal::stop();
    testing::installScriptedTerminal();
    EXPECT_EQ(status, kExitInterrupt);
    EXPECT_EQ(echoed, std::string(80, ' ')) << "a key of the paste was taken";
}

// Keys typed while the window is too small are dropped, whether they are
// read while the notice stands or are still waiting when the window grows;
// a Ctrl-C is kept, and what is typed once the window has grown is taken.
TEST(TerminalInput, KeysTypedWhileTheWindowIsTooSmallAreDropped) {
    PseudoTerminal pty(80, 24);
    std::optional<Backend> backend;
    ASSERT_NO_FATAL_FAILURE(startXterm(pty, backend));
    backend->present(Screen{});  // the notice, at 80x24
    std::deque<Key> keys;
    const auto typed = [&](const std::string& bytes) {
        pty.type(bytes);
        EXPECT_TRUE(pty.waitReadable(bytes.size()));
    };
    typed("5\r");
    backend->waitKeys(0, keys);
    const std::size_t readWhileSmall = keys.size();
    typed("\x03");
    backend->waitKeys(0, keys);
    const std::vector<int> ctrlC = {keys.empty() ? -1 : keys.front().code};
    keys.clear();

    typed("6\r\x1b");
    const winsize grown{25, 80, 0, 0};
    ioctl(pty.master, TIOCSWINSZ, &grown);
    std::raise(SIGWINCH);
    backend->waitKeys(0, keys);
    const std::size_t waitingAsItGrew = keys.size();
    typed("7");
    while (keys.empty() && backend->waitKeys(1000, keys)) {
    }
    const std::vector<int> afterwards = {keys.empty() ? -1 : keys.front().code};
    terminal::stop();
    testing::installScriptedTerminal();
    EXPECT_EQ(readWhileSmall, 0u);
    EXPECT_EQ(ctrlC, std::vector<int>{kKeyCtrlC});
    EXPECT_EQ(waitingAsItGrew, 0u);
    EXPECT_EQ(afterwards, std::vector<int>{'7'});
}

// An arrow key whose Esc was read before the program went busy, and whose
// rest arrived while it was busy for longer than a bare Esc takes to be
// seen, is still one key: what is waiting is read before an unfinished
// sequence is given up.
TEST(TerminalInput, AKeyWhoseBytesArriveApartWhileTheProgramIsBusyIsOneKey) {
    PseudoTerminal pty;
    std::optional<Backend> backend;
    ASSERT_NO_FATAL_FAILURE(startXterm(pty, backend));
    std::deque<Key> keys;
    pty.type("\x1b");
    ASSERT_TRUE(pty.waitReadable(1));
    backend->waitKeys(0, keys);
    const std::size_t afterEsc = keys.size();
    pty.type("[A");
    ASSERT_TRUE(pty.waitReadable(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));  // busy
    backend->waitKeys(0, keys);
    std::vector<int> got;
    for (const Key k : keys) got.push_back(k.code);
    terminal::stop();
    testing::installScriptedTerminal();
    EXPECT_EQ(afterEsc, 0u);
    EXPECT_EQ(got, std::vector<int>{KeyUp});
}

TEST(TerminalInput, NamedKeysAreTheTerminalTypesOwnStrings) {
    // The VT52's strings, which the common types do not send.
    const struct {
        const char* bytes;
        int key;
    } cases[] = {{"\033A", KeyUp}, {"\033D", KeyLeft}, {"\033P", KeyF1}};
    PseudoTerminal pty;
    Result<Backend> backend = terminal::startOn(pty.slave, pty.slave, "vt52");
    ASSERT_TRUE(backend) << backend.message();
    std::vector<int> got;
    for (const auto& c : cases) {
        pty.type(c.bytes);
        std::deque<Key> keys;
        while (keys.empty() && backend->waitKeys(1000, keys)) {
        }
        got.push_back(keys.empty() ? -1 : keys.front().code);
    }
    terminal::stop();
    testing::installScriptedTerminal();
    std::vector<int> want;
    for (const auto& c : cases) want.push_back(c.key);
    EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace korvanel
