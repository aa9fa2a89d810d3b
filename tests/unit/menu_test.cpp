// The main menu: its screen, the chime, the choice checks and quitting.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "catalogue/fileops.h"
#include "console/console.h"
#include "menu/session.h"
#include "reports/channel.h"
#include "support/scripted_terminal.h"

namespace korvanel {
namespace {

using testing::installScriptedTerminal;
using testing::runScripted;
using testing::screenCell;
using testing::screenText;
using testing::scripted;
using testing::TempDir;
using testing::typeLine;

Cell at(int row, int col) {
    return screenCell(row, col);
}

TEST(MainMenu, ScreenLayoutAndColours) {
    TempDir dir;
    installScriptedTerminal();
    EXPECT_EQ(runScripted(), -1);  // waits for the choice
    const Screen& s = theScreen();
    EXPECT_EQ(at(1, 1), (Cell{' ', 11, 1}));   // cleared to blue
    EXPECT_EQ(at(21, 63), (Cell{' ', 0, 0}));  // shadow below the panel
    EXPECT_EQ(at(5, 62), (Cell{' ', 0, 0}));   // shadow right of the panel
    EXPECT_EQ(at(4, 62), (Cell{' ', 11, 1}));  // the shadow starts a row lower
    EXPECT_EQ(at(4, 18), (Cell{' ', 4, 4}));   // panel corner
    EXPECT_EQ(at(20, 61), (Cell{' ', 4, 4}));
    EXPECT_EQ(at(21, 19), (Cell{' ', 11, 1}));
    EXPECT_EQ(screenText(5, 38, 4), "MENU");
    EXPECT_EQ(at(5, 38), (Cell{'M', 14, 4}));
    EXPECT_EQ(screenText(2, 28, 8), "Korvanel");
    EXPECT_EQ(at(2, 28).fg, 14);
    EXPECT_EQ(at(2, 28).bg, 1);
    EXPECT_EQ(at(23, 12).fg, 13);
    EXPECT_EQ(screenText(7, 23, 16), "Select number...");
    const char* lines[] = {"1  Search by Title",        "2  Search by Volume Number",
                           "3  Search by Type Code",    "4  Search by Movie Rating",
                           "5  Display List of Titles", "6  Send next output to (Printer/File)",
                           "7  Sort File by...",        "8  Add a NEW Title",
                           "9  Edit/Delete an Entry",   "10 Quit"};
    for (int i = 0; i < 10; ++i) {
        const std::string line = lines[i];
        EXPECT_EQ(screenText(9 + i, 23, static_cast<int>(line.size())), line);
        EXPECT_EQ(at(9 + i, 23), (Cell{static_cast<unsigned char>(line[0]), 14, 4}));
    }
    EXPECT_EQ(s.row, 19);
    EXPECT_EQ(s.col, 23);
    EXPECT_EQ(scripted().tunes.size(), 1u);
}

struct ChoiceCase {
    const char* text;
    int menuChoice;  // 0: refused
};

TEST(MainMenu, ChoiceChecksAreMadeOnTheFullValue) {
    const std::vector<ChoiceCase> cases = {
        {"1.5", 1}, {"9.99", 9}, {"6", 6}, {"10.5", 0}, {"0.5", 0},   {"0", 0},
        {"11", 0},  {"abc", 0},  {"", 0},  {"-2", 0},   {"1E400", 0}, {"5xyz", 5},
    };
    for (const ChoiceCase& c : cases) {
        TempDir dir;
        installScriptedTerminal();
        typeLine(c.text);
        // The program's state lives only while it runs: read it at its last wait.
        int menuChoice = -1;
        scripted().beforeKeyWait = [&] { menuChoice = session().MenuChoice; };
        // Keys run out inside the option or at the next menu pass.
        EXPECT_EQ(runScripted(), -1) << c.text;
        EXPECT_EQ(menuChoice, c.menuChoice) << c.text;
        if (c.menuChoice == 0) {
            EXPECT_EQ(scripted().tunes.size(), 2u) << "menu redrawn with its chime: " << c.text;
        }
    }
}

TEST(MainMenu, QuitShowsTheBannerWaitsOneSecondAndEndsWithStatusZero) {
    for (const char* choice : {"10", "1 0"}) {
        TempDir dir;
        auto& term = installScriptedTerminal();
        typeLine(choice);
        EXPECT_EQ(runScripted(), 0) << choice;
        EXPECT_NE(testing::screenRow(20).find("Korvanel"), std::string::npos);
        EXPECT_EQ(at(20, 13).fg, 14);
        EXPECT_EQ(at(20, 13).bg, 1);
        EXPECT_EQ(term.clock, 500 + 1000);  // the chime, then the banner's second
        EXPECT_EQ(theScreen().fg, 7);
        EXPECT_EQ(theScreen().bg, 0);
    }
}

TEST(MainMenu, AKeyShortensTheBannerPause) {
    TempDir dir;
    auto& term = installScriptedTerminal();
    typeLine("10");
    testing::pressKey('x', 800);
    EXPECT_EQ(runScripted(), 0);
    EXPECT_EQ(term.clock, 800);
}

// Open file descriptors of this process.
int openFiles() {
    const std::filesystem::directory_iterator fds("/proc/self/fd");
    return static_cast<int>(std::distance(fds, std::filesystem::directory_iterator()));
}

// What a start-up's state holds at the last wait for a key of a run.
struct LastWait {
    int menuChoice = -1;
    ChannelKind channel = ChannelKind::Closed;
    bool textsStored = true;
    std::string reportFile;
    int openFiles = -1;
};

// Runs the program until its keys run out, noting the state at every wait.
LastWait runNotingTheLastWait() {
    LastWait last;
    scripted().beforeKeyWait = [&] {
        const Session& st = session();
        last = {st.MenuChoice, st.reports.channel.kind, st.table.stored.used(),
                testing::readFileBytes("report.txt"), openFiles()};
    };
    EXPECT_EQ(runScripted(), -1);
    return last;
}

const std::string kAddLegend =
    "Ratings: 0=No Rating, 1=G, 2=PG, 3=PG13, 4=R, 5=NC17 (X)\r\n"
    "Codes: CM=Comedy, CD=Comedy-Drama, DR=Drama, AV=Adventure, FA=Family, SF=SciFi\r\n"
    "HL=Holiday, ED=Educational, HM=Home Movie, CH=Children's, TH=Thriller, MU=Music\r\n";

// Option 6 sends the next report to report.txt; the add screen's legend goes
// there, and the added entry's save restarts the program.
void redirectThenAddAnEntry() {
    typeLine("6");
    typeLine("3");
    typeLine("report.txt");
    typeLine("8");
    for (const char* field : {"5", "DR", "3", "Heat", "N"}) typeLine(field);
}

TEST(Restart, TheNextStartUpHasAFreshStateAndTheRedirectionIsClosedComplete) {
    TempDir dir;
    installScriptedTerminal();
    const int filesBefore = openFiles();
    redirectThenAddAnEntry();
    const LastWait last = runNotingTheLastWait();
    EXPECT_EQ(testing::screenText(19, 23, 1), " ") << "not at the menu after the restart";
    EXPECT_EQ(last.menuChoice, 0);
    EXPECT_EQ(last.channel, ChannelKind::Screen);
    EXPECT_FALSE(last.textsStored) << "the added line's text outlived the restart";
    EXPECT_EQ(last.reportFile, kAddLegend) << "the report file was not completed";
    EXPECT_EQ(last.openFiles, filesBefore) << "the report file is still open";
}

TEST(Restart, EscAtAPagePauseDiscardsTheState) {
    TempDir dir;
    std::string file = std::string(kSentinelLine) + "\r\n";
    for (int i = 1; i <= 20; ++i) file += "  1DR3Tape " + std::to_string(i) + "\r\n";
    testing::writeFileBytes(kCatalogueFile, file);
    installScriptedTerminal();
    typeLine("5");
    testing::pressKey(kKeyEsc);  // at the first page pause
    const LastWait last = runNotingTheLastWait();
    EXPECT_EQ(testing::screenText(9, 23, 18), "1  Search by Title");
    EXPECT_EQ(last.menuChoice, 0);
    EXPECT_EQ(testing::readFileBytes(kCatalogueFile), file);
}

// Quitting, and an end signal, leave the pending redirection complete too.
TEST(ProgramEnd, APendingRedirectionIsClosedCompleteOnEveryWayOut) {
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "end signal" : "quit");
        TempDir dir;
        installScriptedTerminal();
        typeLine("6");
        typeLine("3");
        typeLine("report.txt");
        typeLine("8");
        typeLine("");  // no volume: refused, back to the menu with nothing saved
        if (bySignal) {
            // The signal comes while the menu after the add waits for a key.
            scripted().beforeKeyWait = [] {
                if (session().MenuChoice == 8 &&
                    testing::screenText(9, 23, 18) == "1  Search by Title")
                    requestEnd(kExitTerminate);
            };
            testing::pressKey('1', 60000);  // long after the refusal's pause
        } else {
            typeLine("10");
        }
        const int filesBefore = openFiles();
        EXPECT_EQ(runScripted(), bySignal ? kExitTerminate : 0);
        EXPECT_EQ(testing::readFileBytes("report.txt"), kAddLegend);
        EXPECT_EQ(openFiles(), filesBefore);
    }
}

}  // namespace
}  // namespace korvanel
