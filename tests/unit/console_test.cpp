// Line input, key polling and timed pauses against the scripted terminal.
#include "console/console.h"

#include <gtest/gtest.h>

#include "console/lineedit.h"
#include "support/scripted_terminal.h"

namespace korvanel {

void PrintTo(const EchoPlace& p, std::ostream* os) {
    *os << "row " << p.row << ", column " << p.col << ", " << p.scrolls << " scrolls first";
}

namespace {

using testing::installScriptedTerminal;
using testing::pressKey;
using testing::screenText;
using testing::scripted;
using testing::typeText;

struct EditCase {
    const char* name;
    std::vector<int> keys;  // before Enter
    const char* expected;
};

TEST(ReadLine, EditingKeys) {
    const std::vector<EditCase> cases = {
        {"plain", {'a', 'b', 'c'}, "abc"},
        {"backspace", {'a', 'b', kKeyBackspace, 'c'}, "ac"},
        {"del byte is backspace", {'a', 'b', 127}, "a"},
        {"overwrite is the default", {'a', 'b', 'c', KeyLeft, KeyLeft, 'X'}, "aXc"},
        {"insert toggles", {'a', 'c', KeyLeft, KeyInsert, 'b'}, "abc"},
        {"insert toggles back", {'a', 'c', KeyLeft, KeyInsert, KeyInsert, 'b'}, "ab"},
        {"home and end", {'b', 'c', KeyHome, KeyInsert, 'a', KeyEnd, 'd'}, "abcd"},
        {"delete at cursor", {'a', 'b', 'c', KeyHome, KeyDelete}, "bc"},
        {"right moves", {'a', 'b', KeyHome, KeyRight, 'X'}, "aX"},
        {"esc erases", {'a', 'b', kKeyEsc, 'c'}, "c"},
        {"named keys type nothing", {KeyF1, KeyUp, 'z'}, "z"},
    };
    for (const EditCase& c : cases) {
        installScriptedTerminal();
        for (int k : c.keys) pressKey(k);
        pressKey(kKeyEnter);
        clearScreen();
        EXPECT_EQ(readLine(""), c.expected) << c.name;
    }
}

TEST(ReadLine, PromptThenEchoOnOneLineAndLineEndAfterEnter) {
    installScriptedTerminal();
    typeText("Heat");
    pressKey(kKeyEnter);
    clearScreen();
    moveCursor(12, 20);
    EXPECT_EQ(readLine("Enter Title: "), "Heat");
    EXPECT_EQ(screenText(12, 20, 17), "Enter Title: Heat");
    EXPECT_EQ(theScreen().row, 13);
    EXPECT_EQ(theScreen().col, 1);
}

TEST(ReadLine, ErasedTextLeavesNoTraceAndLongLinesWrap) {
    installScriptedTerminal();
    typeText(std::string(100, 'q'));
    pressKey(kKeyEsc);
    typeText("ok");
    pressKey(kKeyEnter);
    clearScreen();
    moveCursor(5, 1);
    EXPECT_EQ(readLine(""), "ok");
    EXPECT_EQ(testing::screenRow(5), "ok" + std::string(78, ' '));
    EXPECT_EQ(testing::screenRow(6), std::string(80, ' '));
}

// A key that cannot be taken rings the bell and leaves the line as it was:
// one past the length limit, or a typed character the code page lacks.
TEST(ReadLine, KeysThatCannotBeTakenBeepAndAreIgnored) {
    struct Case {
        const char* name;
        std::vector<int> keys;  // after `typed`, before Enter
        std::size_t typed;      // 'x' keys first
        std::string expected;
        int beeps;
    };
    const std::vector<Case> cases = {
        {"past 255 characters", {'y', 'z'}, 255, std::string(255, 'x'), 2},
        {"a character without a byte", {'a', KeyUnstorable, 'b'}, 0, "ab", 1},
        {"one over a character", {'a', KeyLeft, KeyUnstorable}, 0, "a", 1},
        {"at the limit too", {KeyUnstorable}, 255, std::string(255, 'x'), 1},
    };
    for (const Case& c : cases) {
        auto& term = installScriptedTerminal();
        typeText(std::string(c.typed, 'x'));
        for (int k : c.keys) pressKey(k);
        pressKey(kKeyEnter);
        clearScreen();
        EXPECT_EQ(readLine(""), c.expected) << c.name;
        EXPECT_EQ(term.beeps, c.beeps) << c.name;
    }
}

// The keys of a paste are taken without drawing each: the screen is drawn
// once none is left waiting.
TEST(ReadLine, KeysAlreadyWaitingAreTakenWithoutADrawEach) {
    auto& term = installScriptedTerminal();
    typeText(std::string(300, 'p'));
    pressKey(kKeyEnter, testing::kWhenShown);
    clearScreen();
    EXPECT_EQ(readLine(""), std::string(255, 'p'));
    EXPECT_EQ(term.presents, 1);
}

// Keys that reached the queue during a pause are taken from it, yet the
// terminal is still asked for more, so a Ctrl-C behind them acts at once.
TEST(ReadLine, CtrlCBehindQueuedKeysActsAtOnce) {
    installScriptedTerminal();
    typeText(std::string(1000, 'q'));
    timedPause(0);  // takes them all into the queue
    pressKey(kKeyCtrlC);
    clearScreen();
    try {
        (void)readLine("");
        FAIL() << "readLine returned";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, kExitInterrupt);
    }
    EXPECT_NE(testing::screenRow(1), std::string(80, 'q')) << "a row of queued keys went first";
}

// Line input echoes by the writing rules wherever it starts, row 25
// included: the same screen as writing the prompt and then the typed
// characters one by one, and the same place after Enter.
TEST(ReadLine, EchoFollowsTheWritingRulesOnEveryRow) {
    struct Case {
        int row;
        int col;
        std::string prompt;
        std::size_t length;
    };
    const std::vector<Case> cases = {
        {25, 1, "", 10},          {25, 1, "", 80},        {25, 1, "", 81},   {25, 71, "", 30},
        {25, 30, "", 255},        {25, 1, "Name: ", 200}, {24, 70, "", 100}, {23, 1, "", 255},
        {10, 10, "Enter: ", 255}, {1, 1, "", 160},
    };
    for (const Case& c : cases) {
        const std::string typed = [&] {
            std::string t;
            for (std::size_t i = 0; i < c.length; ++i) t.push_back(static_cast<char>('A' + i % 26));
            return t;
        }();
        Screen expected;
        screen::setColours(expected, 14, 1);
        screen::clear(expected);
        for (int r = 1; r <= kRows; ++r) {  // rows that can scroll show where they went
            screen::moveCursor(expected, r, 1);
            screen::writeText(expected, "row " + std::to_string(r));
        }
        screen::moveCursor(expected, c.row, c.col);
        installScriptedTerminal();
        theScreen() = expected;
        screen::writeText(expected, c.prompt);
        for (char ch : typed) screen::putChar(expected, static_cast<unsigned char>(ch));
        screen::lineEnd(expected);
        typeText(typed);
        pressKey(kKeyEnter);
        EXPECT_EQ(readLine(c.prompt), typed);
        for (int r = 1; r <= kRows; ++r) {
            EXPECT_EQ(testing::screenRow(r), screen::rowText(expected, r))
                << "row " << r << " with input from " << c.row << "," << c.col << " of "
                << c.length;
        }
        EXPECT_EQ(theScreen().row, expected.row) << c.row << "," << c.col << " of " << c.length;
        EXPECT_EQ(theScreen().col, expected.col);
    }
}

// The echo's geometry, case by case: where the character at an offset of
// the line lands, and how many scrolls of rows 1-24 must come first.
TEST(ReadLine, EchoPlaceOfEachCharacter) {
    struct Case {
        const char* name;
        int startRow;
        int startCol;
        int scrolled;
        std::size_t offset;
        bool atRowEnd;
        EchoPlace place;
    };
    const std::vector<Case> cases = {
        {"first character where the prompt ended", 10, 10, 0, 0, false, {10, 10, 0}},
        {"last column of the row", 10, 10, 0, 70, false, {10, 80, 0}},
        {"after column 80 the next row", 10, 10, 0, 71, false, {11, 1, 0}},
        {"the end of a full row stays on it", 10, 10, 0, 71, true, {10, 81, 0}},
        {"a prompt that filled its row", 10, 81, 0, 0, false, {11, 1, 0}},
        {"an empty line after such a prompt", 10, 81, 0, 0, true, {10, 81, 0}},
        {"an empty line in column 1", 1, 1, 0, 0, true, {1, 1, 0}},
        {"the fourth stretch of a long line", 1, 1, 0, 250, false, {4, 11, 0}},
        {"row 24 reached without a scroll", 23, 1, 0, 80, false, {24, 1, 0}},
        {"below row 24: a scroll first", 24, 1, 0, 80, false, {24, 1, 1}},
        {"the first stretch moved up with it", 24, 1, 1, 79, false, {23, 80, 0}},
        {"a third stretch scrolls again", 24, 1, 1, 160, false, {24, 1, 1}},
        {"the last of 255 from row 24, four scrolls on", 24, 70, 4, 254, false, {24, 4, 0}},
        {"row 25 holds the first stretch", 25, 1, 0, 79, false, {25, 80, 0}},
        {"then row 24, after a scroll", 25, 1, 0, 80, false, {24, 1, 1}},
        {"row 25 never scrolls", 25, 1, 2, 5, false, {25, 6, 0}},
        {"a full prompt on row 25", 25, 81, 0, 0, false, {24, 1, 1}},
        {"Enter after it on row 25", 25, 81, 0, 0, true, {25, 81, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(echoPlace(c.startRow, c.startCol, c.scrolled, c.offset, c.atRowEnd), c.place)
            << c.name;
    }
}

TEST(ReadLine, CtrlCEndsTheProgram) {
    installScriptedTerminal();
    typeText("ab");
    pressKey(kKeyCtrlC);
    try {
        (void)readLine("");
        FAIL() << "readLine returned";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, kExitInterrupt);
    }
}

TEST(TimedPause, AKeyEndsItEarlyAndStaysQueued) {
    auto& term = installScriptedTerminal();
    pressKey('7', 1200);
    timedPause(5);
    EXPECT_EQ(term.clock, 1200);
    pressKey(kKeyEnter);
    EXPECT_EQ(readLine(""), "7");
}

TEST(TimedPause, AKeyAlreadyWaitingDoesNotEndIt) {
    // Typed ahead: one key already in the queue, one that reached the
    // terminal before the pause began; neither ends it, and both stay queued
    // in their order. A key that comes during the pause does end it.
    auto& term = installScriptedTerminal();
    pressKey('y');
    timedPause(0);  // takes 'y' into the queue
    pressKey('x');
    pressKey('z', 4200);
    timedPause(3);
    EXPECT_EQ(term.clock, 3000);
    EXPECT_EQ(pollKey(), "y");
    EXPECT_EQ(pollKey(), "x");
    timedPause(3);
    EXPECT_EQ(term.clock, 4200);
    EXPECT_EQ(pollKey(), "z");
}

TEST(PollKey, NeverWaitsAndGivesNamedKeysAsTwoBytes) {
    auto& term = installScriptedTerminal();
    EXPECT_EQ(pollKey(), "");
    EXPECT_EQ(term.clock, 0);
    pressKey(kKeyEsc);
    pressKey(KeyLeft);
    EXPECT_EQ(pollKey(), "\x1b");
    const std::string left = pollKey();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0], '\0');
}

TEST(PlayTune, BlocksForTheTuneOnTheClock) {
    auto& term = installScriptedTerminal();
    playTune("l12o5c<c>a");
    ASSERT_EQ(term.tunes.size(), 1u);
    EXPECT_EQ(term.clock, 500);  // three notes of 1/6 second
}

}  // namespace
}  // namespace korvanel

namespace korvanel {
namespace {

// A signal can come between installing the handlers and installing the
// terminal: that end request must survive the backend's installation.
TEST(EndRequest, OneMadeBeforeTheBackendIsInstalledStillEndsTheProgram) {
    for (int status : {kExitTerminate, kExitHangup}) {
        requestEnd(status);
        testing::installScriptedTerminal();
        try {
            checkEndRequest();
            ADD_FAILURE() << "the end request " << status << " was cleared";
        } catch (const ProgramEnd& end) {
            EXPECT_EQ(end.status, status);
        }
        checkEndRequest();  // taken once, then gone
    }
}

}  // namespace
}  // namespace korvanel
