/*
 * The terminal side of the console, in a real terminal: line editing keys
 * at the menu, the bare Esc, the 255-character limit, Ctrl-C and signals
 * ending the program with the terminal given back, resizing, other terminal
 * types, and stored bytes that must never reach the terminal raw.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/catalogue_file.h"
#include "support/scripted_terminal.h"
#include "support/tmux_driver.h"
#include "support/tools.h"

namespace korvanel::testing {
namespace {

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point t) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// A pause between steps that must come apart (the window's size changed
// several times in a row); never a wait for the program.
void pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The choice field: what row 19 shows from column 23.
std::string choiceField(TmuxSession& s, std::size_t length) {
    const std::vector<std::string> rows = s.lines();
    return rows.size() < 19 ? std::string() : rows[18].substr(22, length);
}

bool waitForField(TmuxSession& s, const std::string& expected) {
    return waitUntil([&] { return choiceField(s, expected.size()) == expected; });
}

bool waitForCursor(TmuxSession& s, std::pair<int, int> expected) {
    return waitUntil([&] { return s.cursor() == expected; });
}

// The menu's texts at their places.
void expectMenuTexts(TmuxSession& s) {
    const std::vector<std::string> rows = s.lines();
    ASSERT_GE(rows.size(), 25u) << s.screen();
    EXPECT_EQ(rows[1].substr(27, 8), "Korvanel") << s.screen();
    EXPECT_EQ(rows[4].substr(37, 4), "MENU") << s.screen();
    EXPECT_EQ(rows[6].substr(22, 16), "Select number...") << s.screen();
    EXPECT_EQ(rows[8].substr(22, 18), "1  Search by Title") << s.screen();
    EXPECT_EQ(rows[17].substr(22, 7), "10 Quit") << s.screen();
}

// The program's screen was left for the one it started from.
void expectTerminalGivenBack(TmuxSession& s) {
    EXPECT_EQ(s.format("#{alternate_on}"), "0");
    EXPECT_EQ(s.screen().find("10 Quit"), std::string::npos) << s.screen();
}

struct EditCase {
    const char* name;
    std::vector<std::vector<std::string>> steps;  // keys; a step of one "text:..." is typed text
    std::string shown;                            // the field before Enter
};

void run(TmuxSession& s, const std::vector<std::vector<std::string>>& steps) {
    for (const auto& step : steps) {
        if (step.size() == 1 && step[0].starts_with("text:")) {
            s.sendText(step[0].substr(5));
        } else {
            s.sendKeys(step);
        }
    }
}

TEST(TerminalLineEditing, EditingKeysAtTheMenuMakeTheChoice) {
    KORVANEL_NEEDS("tmux");
    const std::vector<EditCase> cases = {
        {"home overwrites, delete, end, backspace",
         {{"text:x5"}, {"Home"}, {"text:1"}, {"DC"}, {"text:9"}, {"End"}, {"BSpace"}, {"text:0"}},
         "10  "},
        {"left and right move over the text",
         {{"text:13"}, {"Left", "Left", "Right"}, {"text:0"}},
         "10  "},
        {"insert switches to inserting", {{"text:0"}, {"Home", "IC"}, {"text:1"}}, "10  "},
        {"insert twice is overwriting again",
         {{"text:20"}, {"Home", "IC", "IC"}, {"text:1"}},
         "10  "},
        {"escape erases the line", {{"text:12345"}, {"Escape"}, {"text:10"}}, "10     "},
        {"backspace at the start does nothing", {{"text:10"}, {"Home", "BSpace"}}, "10  "},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        TmuxSession s(dir.path);
        ASSERT_TRUE(s.waitForText("10 Quit")) << s.screen();
        run(s, c.steps);
        EXPECT_TRUE(waitForField(s, c.shown)) << "[" << choiceField(s, c.shown.size()) << "]";
        s.sendKeys({"Enter"});
        EXPECT_EQ(s.waitForExit(), std::optional<int>(0)) << s.screen();
    }
}

TEST(TerminalLineEditing, TypedTextEchoesAtTheCursor) {
    KORVANEL_NEEDS("tmux");
    TempDir dir;
    TmuxSession s(dir.path);
    ASSERT_TRUE(s.waitForText("10 Quit"));
    s.sendText("4567");
    ASSERT_TRUE(waitForField(s, "4567"));
    EXPECT_EQ(s.cursor(), (std::pair<int, int>{19, 27}));
    s.sendKeys({"Left", "Left"});
    EXPECT_TRUE(waitForCursor(s, {19, 25})) << s.cursor().second;
    s.sendKeys({"Home"});
    EXPECT_TRUE(waitForCursor(s, {19, 23})) << s.cursor().second;
    s.sendKeys({"C-c"});
    EXPECT_EQ(s.waitForExit(), std::optional<int>(130));
}

TEST(TerminalLineEditing, BareEscIsSeenAtOnce) {
    KORVANEL_NEEDS("tmux");
    TempDir dir;
    TmuxSession s(dir.path);
    ASSERT_TRUE(s.waitForText("10 Quit"));
    s.sendText("987");
    ASSERT_TRUE(waitForField(s, "987"));
    const auto start = Clock::now();
    s.sendKeys({"Escape"});
    ASSERT_TRUE(waitForField(s, "   "));
    EXPECT_LT(msSince(start), 400) << "the Esc waited for a sequence that never came";
    s.typeLine("10");
    EXPECT_EQ(s.waitForExit(), std::optional<int>(0));
}

TEST(TerminalLineEditing, AKeyBeyond255CharactersBeepsAndIsIgnored) {
    KORVANEL_NEEDS("tmux");
    TempDir dir;
    TmuxSession s(dir.path);
    ASSERT_TRUE(s.waitForText("10 Quit"));
    EXPECT_EQ(s.bells(), 0);
    // 58 characters fill row 19 from column 23, then two rows of 80, then
    // 37 on row 22.
    s.sendText(std::string(255, '7'));
    ASSERT_TRUE(s.waitForText(std::string(37, '7'), kWaitMs, 22)) << s.screen();
    EXPECT_EQ(s.lines()[21].substr(0, 38), std::string(37, '7') + " ");
    for (int i = 0; i < 3; ++i) s.sendText("#");
    EXPECT_TRUE(waitUntil([&] { return s.bells() >= 1; })) << "no bell";
    // Still editable: backspace makes room for one more, and the one typed
    // after the #s shows that none of them was taken.
    s.sendKeys({"BSpace"});
    s.sendText("6");
    ASSERT_TRUE(s.waitForText(std::string(36, '7') + "6", kWaitMs, 22)) << s.screen();
    EXPECT_EQ(s.screen().find('#'), std::string::npos) << s.screen();
    EXPECT_EQ(s.lines()[21].substr(0, 38), std::string(36, '7') + "6 ");
    s.sendKeys({"Escape"});
    s.typeLine("10");
    EXPECT_EQ(s.waitForExit(), std::optional<int>(0)) << s.screen();
}

TEST(TerminalEnding, CtrlCEndsAtOnceWithTheTerminalGivenBack) {
    KORVANEL_NEEDS("tmux");
    TempDir dir;
    TmuxSession s(dir.path);
    ASSERT_TRUE(s.waitForText("10 Quit"));
    s.sendText("12");
    ASSERT_TRUE(waitForField(s, "12"));
    s.sendKeys({"C-c"});
    EXPECT_EQ(s.waitForExit(), std::optional<int>(130));
    expectTerminalGivenBack(s);
}

TEST(TerminalEnding, CtrlCDuringAPauseEndsAtOnce) {
    KORVANEL_NEEDS("tmux");
    TempDir dir;
    TmuxSession s(dir.path);
    ASSERT_TRUE(s.waitForText("10 Quit"));
    s.typeLine("10");
    ASSERT_TRUE(s.waitForText("thank you"));
    s.sendKeys({"C-c"});
    EXPECT_EQ(s.waitForExit(), std::optional<int>(130));
}

// The closing pause lasts its second unless a key is pressed during it; a
// key typed ahead with the choice was already waiting and does not cut it.
TEST(TerminalEnding, AKeyPressedDuringTheClosingPauseCutsItShort) {
    KORVANEL_NEEDS("tmux");
    enum class Press { None, During, TypedAhead };
    for (Press key : {Press::None, Press::During, Press::TypedAhead}) {
        SCOPED_TRACE(static_cast<int>(key));
        TempDir dir;
        TmuxSession s(dir.path);
        ASSERT_TRUE(s.waitForText("10 Quit"));
        s.sendText(key == Press::TypedAhead ? "10\rx" : "10\r");
        ASSERT_TRUE(s.waitForText("thank you"));
        const auto start = Clock::now();
        if (key == Press::During) s.sendText("x");
        EXPECT_EQ(s.waitForExit(), std::optional<int>(0));
        if (key == Press::During) {
            EXPECT_LT(msSince(start), 600);
        } else {
            EXPECT_GE(msSince(start), 800);
        }
    }
}

TEST(TerminalEnding, SignalsEndTheProgramWithTheirStatus) {
    KORVANEL_NEEDS("tmux");
    const std::vector<std::pair<int, int>> table = {{SIGTERM, 143}, {SIGHUP, 129}, {SIGINT, 130}};
    for (const auto& [sig, status] : table) {
        SCOPED_TRACE(sig);
        TempDir dir;
        TmuxSession s(dir.path);
        ASSERT_TRUE(s.waitForText("10 Quit"));
        // Its echo shows the program inside the wait for the choice.
        ASSERT_TRUE(s.echoMarker("1", 19)) << s.screen();
        const auto start = Clock::now();
        ASSERT_EQ(kill(s.pid(), sig), 0);
        EXPECT_EQ(s.waitForExit(), std::optional<int>(status)) << s.screen();
        EXPECT_EQ(s.exitSignal, 0) << "the program was killed instead of ending";
        EXPECT_LT(msSince(start), 1000);
        expectTerminalGivenBack(s);
    }
}

TEST(TerminalResize, SmallWindowShowsANoticeAndTheMenuComesBackWhole) {
    KORVANEL_NEEDS("tmux");
    TempDir dir;
    TmuxSession s(dir.path);
    ASSERT_TRUE(s.waitForText("10 Quit"));
    s.sendText("3");
    ASSERT_TRUE(waitForField(s, "3"));
    const auto before = s.cells();

    s.resize(40, 10);
    ASSERT_TRUE(s.waitForText("This window is 40x10. Please make it at")) << s.screen();
    EXPECT_TRUE(s.waitForText("25 rows")) << s.screen();
    EXPECT_EQ(s.screen().find("Quit"), std::string::npos) << s.screen();
    // What is typed while the window is small is dropped: the field keeps its 3.
    s.sendKeys({"BSpace"});
    s.sendText("4");
    ASSERT_TRUE(s.waitForInputTaken());

    s.resize(80, 25);
    ASSERT_TRUE(s.waitForText("10 Quit")) << s.screen();
    ASSERT_TRUE(waitForField(s, "3 "));
    auto after = s.cells();
    ASSERT_EQ(after.size(), before.size());
    int differences = 0;
    for (std::size_t r = 0; r < before.size(); ++r) {
        for (std::size_t c = 0; c < before[r].size(); ++c) {
            const bool field = r == 18 && c == 22;
            const bool same = before[r][c].ch == after[r][c].ch &&
                              pcColours(before[r][c]) == pcColours(after[r][c]);
            if (!field && !same && ++differences <= 5)
                ADD_FAILURE() << "row " << r + 1 << " column " << c + 1 << " not redrawn";
        }
    }
    EXPECT_EQ(s.cursor(), (std::pair<int, int>{19, 24}));

    // Quick changes of size in a row, larger and smaller, do no harm.
    for (const auto& [cols, rows] : std::vector<std::pair<int, int>>{
             {100, 30}, {20, 5}, {80, 24}, {79, 25}, {120, 40}, {1, 1}, {80, 25}}) {
        s.resize(cols, rows);
        pause(30);
    }
    ASSERT_TRUE(s.waitForText("10 Quit")) << s.screen();
    EXPECT_TRUE(s.running());
    s.resize(100, 30);
    ASSERT_TRUE(s.waitForGone("Please make"));
    expectMenuTexts(s);
    EXPECT_EQ(s.lines()[1].size(), 100u);
    s.sendKeys({"BSpace"});
    s.typeLine("10");
    EXPECT_EQ(s.waitForExit(), std::optional<int>(0)) << s.screen();
}

// A choice typed while the window is too small (here one row short) does not
// run once the window has grown, whether the program read it while the
// notice stood or finds it waiting as the window grows; Ctrl-C still ends
// the program at once.
TEST(TerminalResize, KeysTypedWhileTheWindowIsTooSmallAreDropped) {
    KORVANEL_NEEDS("tmux");
    TempDir dir;
    writeFileBytes(dir.path / "videos.dat", catalogueOf({"  1SF3Alien"}));
    TmuxSession s(dir.path);
    ASSERT_TRUE(s.waitForText("10 Quit"));
    for (const bool readWhileSmall : {true, false}) {
        SCOPED_TRACE(readWhileSmall);
        s.resize(80, 24);
        ASSERT_TRUE(s.waitForText("This window is 80x24.")) << s.screen();
        s.sendText("5");
        s.sendKeys({"Enter"});
        if (readWhileSmall) {
            ASSERT_TRUE(s.waitForInputTaken());
        }
        s.resize(80, 25);
        ASSERT_TRUE(s.waitForText("10 Quit")) << s.screen();
        // A marker typed now reaches the choice field only when the dropped
        // choice did not run.
        EXPECT_TRUE(s.echoMarker("3", 19)) << s.screen();
        EXPECT_EQ(s.screen().find("Alien"), std::string::npos) << "the list ran\n" << s.screen();
        EXPECT_TRUE(waitForField(s, "3 ")) << s.screen();
        s.sendKeys({"BSpace"});
        EXPECT_TRUE(waitForField(s, "  ")) << s.screen();
    }
    s.resize(80, 24);
    ASSERT_TRUE(s.waitForText("This window is 80x24.")) << s.screen();
    s.sendKeys({"C-c"});
    EXPECT_EQ(s.waitForExit(), std::optional<int>(130));
}

TEST(TerminalTypes, TheMenuWorksOnEachTerminal) {
    KORVANEL_NEEDS("tmux");
    struct Case {
        const char* term;
        bool colour;
    };
    for (const Case& c : std::vector<Case>{{"xterm", true},
                                           {"xterm-256color", true},
                                           {"linux", true},
                                           {"screen", true},
                                           {"vt100", false},
                                           {"vt220", false}}) {
        SCOPED_TRACE(c.term);
        TempDir dir;
        TmuxSession s(dir.path, {std::string("TERM=") + c.term});
        ASSERT_TRUE(s.waitForText("10 Quit")) << s.screen();
        expectMenuTexts(s);
        const auto cells = s.cells();
        const TermCell& title = cells[1][27];
        const TermCell& option = cells[8][22];
        const TermCell& notice = cells[22][11];
        if (c.colour) {
            EXPECT_EQ(pcColours(title), (PcColours{14, 1}));
            EXPECT_EQ(pcColours(option), (PcColours{14, 4}));
            EXPECT_EQ(pcColours(notice), (PcColours{13, 1}));
        } else {
            // Without colour the panel is in reverse video and bright text bold.
            EXPECT_TRUE(option.reverse);
            EXPECT_TRUE(option.bold);
            EXPECT_FALSE(title.reverse);
            EXPECT_TRUE(title.bold);
        }
        s.sendText("13");
        s.sendKeys({"Left", "Left", "Right"});
        s.sendText("0");
        s.sendKeys({"Home", "End"});
        EXPECT_TRUE(waitForField(s, "10 ")) << "[" << choiceField(s, 3) << "]";
        s.sendKeys({"Enter"});
        EXPECT_EQ(s.waitForExit(), std::optional<int>(0)) << s.screen();
        EXPECT_EQ(s.format("#{alternate_on}"), "0");
    }
}

// NO_COLOR set and not empty gives the screens of a terminal without colour,
// the same texts at the same places with no cell in colour; set but empty, it
// changes nothing.
TEST(TerminalTypes, NoColorGivesTheMonochromeScreens) {
    KORVANEL_NEEDS("tmux");
    TempDir dir;
    std::vector<std::string> colourRows;
    for (const std::string value : {"", "1"}) {
        SCOPED_TRACE("NO_COLOR=" + value);
        TmuxSession s(dir.path, {"TERM=xterm-256color", "NO_COLOR=" + value});
        ASSERT_TRUE(s.waitForText("10 Quit")) << s.screen();
        expectMenuTexts(s);
        const auto cells = s.cells();
        int coloured = 0;
        for (const auto& row : cells) {
            for (const TermCell& cell : row) coloured += cell.fg != -1 || cell.bg != -1;
        }
        if (value.empty()) {
            EXPECT_GT(coloured, 1000);
            EXPECT_EQ(pcColours(cells[8][22]), (PcColours{14, 4}));
            colourRows = s.lines();
        } else {
            EXPECT_EQ(coloured, 0) << "cells in colour";
            EXPECT_TRUE(cells[8][22].reverse);
            EXPECT_TRUE(cells[8][22].bold);
            EXPECT_EQ(s.lines(), colourRows);
        }
        s.typeLine("10");
        EXPECT_EQ(s.waitForExit(), std::optional<int>(0)) << s.screen();
    }
}

// An unknown type, and one that cannot address the cursor or clear the
// screen, end the program at once with the type named.
TEST(TerminalTypes, AnUnusableTerminalEndsWithAReason) {
    KORVANEL_NEEDS("tmux");
    for (const char* type : {"no-such-terminal-type", "dumb"}) {
        SCOPED_TRACE(type);
        TempDir dir;
        TmuxSession s(dir.path, {std::string("TERM=") + type});
        EXPECT_EQ(s.waitForExit(), std::optional<int>(1));
        EXPECT_TRUE(s.waitForText(std::string("terminal type \"") + type + "\"")) << s.screen();
        EXPECT_FALSE(std::filesystem::exists(dir.path / "videos.dat")) << "it started";
    }
}

// The refusal says what is wrong: TERM unset or empty, or a type this
// system has no terminfo entry for, with where to get one. Its standard
// error goes to a file, read whole however the window would wrap it.
TEST(TerminalTypes, TheRefusalSaysWhatIsWrongWithTerm) {
    KORVANEL_NEEDS("tmux");
    const std::string notSet =
        "korvanel: cannot use the terminal: TERM is not set (it names the terminal's type, "
        "such as xterm-256color)\n";
    struct Case {
        const char* name;
        std::vector<std::string> env;
        const char* unset;  // "unset TERM; " or ""
        std::string message;
    };
    const std::vector<Case> cases = {
        {"unset", {}, "unset TERM; ", notSet},
        {"empty", {"TERM="}, "", notSet},
        // ncurses keeps a little memory of a type it fails to set up, which
        // the leak checker of the sanitizer build would add to the message.
        {"unknown",
         {"TERM=no-such-terminal-type", "ASAN_OPTIONS=detect_leaks=0"},
         "",
         "korvanel: cannot use the terminal type \"no-such-terminal-type\": this system has no "
         "description of it (install the ncurses-term package or the terminal's own terminfo "
         "package, or set TERM to a type this system knows, such as xterm-256color)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        TmuxSession s(dir.path, c.env,
                      {"/bin/sh", "-c", std::string(c.unset) + "exec \"$0\" 2>stderr.txt",
                       programPath().string()});
        EXPECT_EQ(s.waitForExit(), std::optional<int>(1));
        EXPECT_EQ(readFileBytes(dir.path / "stderr.txt"), c.message);
        EXPECT_FALSE(std::filesystem::exists(dir.path / "videos.dat")) << "it started";
    }
}

TEST(TerminalGlyphs, StoredControlBytesAndEscapeSequencesAreDrawnAsGlyphs) {
    KORVANEL_NEEDS("tmux");
    TempDir dir;
    writeFileBytes(dir.path / "videos.dat", kSentinelLine +
                                                "  1CM1\x1b[2J\x1b[31mRED\x1b[0m\x07\x0e\x9b"
                                                "1m\r\n"
                                                "  2DR3caf\x82 \xb0\xb1\xb2\xdb \x01\x03\x7f\r\n"
                                                "  3SF2Plain after\r\n");
    TmuxSession s(dir.path);
    ASSERT_TRUE(s.waitForText("10 Quit"));
    const int bellsBefore = s.bells();
    s.typeLine("5");
    ASSERT_TRUE(s.waitForText("Plain after")) << s.screen();
    const std::string shown = s.screen();
    EXPECT_NE(shown.find("←[2J←[31mRED←[0m•♫¢1m"), std::string::npos) << shown;
    EXPECT_NE(shown.find("café ░▒▓█ ☺♥⌂"), std::string::npos) << shown;
    EXPECT_EQ(s.bells(), bellsBefore) << "a stored bell byte rang the bell";
    // Nothing was cleared or recoloured: the report header is still on
    // row 1 and the titles are in the report's colours.
    const auto cells = s.cells();
    EXPECT_NE(s.lines()[0].find("ENTRY"), std::string::npos) << shown;
    const std::string row = s.lines()[2];
    const std::size_t red = row.find("RED");
    ASSERT_NE(red, std::string::npos) << shown;
    std::size_t col = 0;  // "RED" as a cell index: count the cells before it
    for (std::size_t i = 0, bytes = 0; bytes < red; ++i, ++col) bytes += cells[2][i].ch.size();
    EXPECT_EQ(pcColours(cells[2][col]), (PcColours{14, 1}));
}

TEST(TerminalGlyphs, WithoutAUtf8LocaleNonAsciiGlyphsAreQuestionMarks) {
    KORVANEL_NEEDS("tmux");
    TempDir dir;
    writeFileBytes(dir.path / "videos.dat", kSentinelLine + "  1CM1\x1b[2Jcaf\x82\x07\r\n");
    TmuxSession s(dir.path, {"LC_ALL=C"});
    ASSERT_TRUE(s.waitForText("10 Quit"));
    s.typeLine("5");
    ASSERT_TRUE(s.waitForText("?[2Jcaf??")) << s.screen();
    EXPECT_NE(s.lines()[0].find("ENTRY"), std::string::npos) << s.screen();
}

// Option 6, choice 3: the typed file name, edited and in UTF-8, names the
// report file by its code page 437 bytes.
TEST(TerminalLineEditing, FileNamePromptStoresTypedCharactersAsCodePageBytes) {
    KORVANEL_NEEDS("tmux");
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> steps;
        std::string file;
    };
    const std::vector<Case> cases = {
        {"edited",
         {{"text:rXport.tx"}, {"Home", "Right", "DC", "IC"}, {"text:e"}, {"End"}, {"text:t"}},
         "report.txt"},
        {"accented", {{"text:café ░.txt"}}, "caf\x82 \xb0.txt"},
        {"no such character", {{"text:a€b.txt"}}, "ab.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        TmuxSession s(dir.path);
        ASSERT_TRUE(s.waitForText("10 Quit"));
        s.typeLine("6");
        ASSERT_TRUE(s.waitForText("3  File")) << s.screen();
        s.typeLine("3");
        ASSERT_TRUE(s.waitForText("Enter name of file:")) << s.screen();
        run(s, c.steps);
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitForText("10 Quit")) << s.screen();
        EXPECT_TRUE(std::filesystem::exists(dir.path / c.file)) << s.screen();
        s.typeLine("10");
        EXPECT_EQ(s.waitForExit(), std::optional<int>(0));
    }
}

// Under a locale that is not UTF-8 a typed character outside ASCII cannot be
// stored: it rings the bell, as a character the code page lacks does, and the
// rest of the text is kept.
TEST(TerminalLineEditing, OutsideUtf8ANonAsciiKeyRingsTheBell) {
    KORVANEL_NEEDS("tmux");
    TempDir dir;
    TmuxSession s(dir.path, {"LC_ALL=C"});
    ASSERT_TRUE(s.waitForText("10 Quit"));
    s.typeLine("8");
    for (const char* answer : {"1", "CM", "2"}) {
        ASSERT_TRUE(s.waitForText("Enter", 5000)) << s.screen();
        s.typeLine(answer);
    }
    ASSERT_TRUE(s.waitForText("Enter Title:")) << s.screen();
    const int before = s.bells();
    s.sendText("Am\xc3\xa9lie");
    ASSERT_TRUE(s.waitForText("Enter Title: Amlie")) << s.screen();
    const auto start = Clock::now();
    while (s.bells() == before && msSince(start) < 2000) pause(20);
    EXPECT_GT(s.bells(), before) << "no bell for the character that was not stored";
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitForText("Add another title?")) << s.screen();
    s.typeLine("N");
    ASSERT_TRUE(s.waitForText("Database has been updated")) << s.screen();
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), "  000000Begin\r\n  1CM2Amlie\r\n");
    ASSERT_TRUE(s.waitForText("10 Quit", 8000)) << s.screen();
    s.typeLine("10");
    EXPECT_EQ(s.waitForExit(), std::optional<int>(0));
}

TEST(TerminalSound, WithoutASoundDeviceTheChimeIsOneBellAndTheTunesLength) {
    KORVANEL_NEEDS("tmux");
    TempDir dir;
    TmuxSession s(dir.path, {"KORVANEL_SOUND=on", "KORVANEL_AUDIO_DEVICE=korvanel-no-such-device"});
    ASSERT_TRUE(s.waitForText("10 Quit"));
    EXPECT_TRUE(waitUntil([&] { return s.bells() >= 1; })) << "no bell";
    EXPECT_TRUE(s.echoMarker("1", 19)) << s.screen();
    EXPECT_EQ(s.bells(), 1);
    // A refused choice plays the chime again.
    s.sendKeys({"BSpace"});
    s.typeLine("0");
    EXPECT_TRUE(waitUntil([&] { return s.bells() >= 2; })) << "no second bell";
    EXPECT_TRUE(s.echoMarker("1", 19)) << s.screen();
    EXPECT_EQ(s.bells(), 2);
    s.sendKeys({"BSpace"});
    const auto quitStart = Clock::now();
    s.typeLine("10");
    EXPECT_EQ(s.waitForExit(), std::optional<int>(0)) << s.screen();
    EXPECT_LT(msSince(quitStart), 2500) << "the chime held the menu too long";
}

}  // namespace
}  // namespace korvanel::testing
