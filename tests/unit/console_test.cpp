// Line input, key polling and timed pauses against the scripted terminal.
#include "console/console.h"

#include <gtest/gtest.h>

#include "support/scripted_terminal.h"

namespace korvanel {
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

TEST(ReadLine, At255CharactersFurtherKeysBeepAndAreIgnored) {
    auto& term = installScriptedTerminal();
    typeText(std::string(255, 'x'));
    typeText("yz");
    pressKey(kKeyEnter);
    clearScreen();
    EXPECT_EQ(readLine(""), std::string(255, 'x'));
    EXPECT_EQ(term.beeps, 2);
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
