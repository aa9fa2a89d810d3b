/*
 * Start-up, the main menu and quitting.
 *
 * runProgram owns the session (see session.h): its loop makes a fresh one
 * for every start-up and is the one place where a start-up ends. restartProgram
 * throws RestartRequest and every way of ending throws ProgramEnd; both are
 * caught there, the report channel is ended and the session destroyed, so
 * nothing of the abandoned routines runs again; then the loop shows a
 * restart's notice and starts up afresh, or returns the exit status.
 * The menu never shows an error: a choice it cannot use redraws the menu.
 */
#include "menu/menu.h"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "catalogue/catalogue.h"
#include "console/console.h"
#include "console/textrules.h"
#include "control.h"
#include "editing/editing.h"
#include "menu/session.h"
#include "reports/channel.h"
#include "reports/output.h"
#include "reports/searches.h"

namespace korvanel {

namespace {

constexpr const char* kMenuChime = "l12o5c<c>a";
constexpr const char* kVersionNotice = "Korvanel video tape catalogue, version 2.2";
constexpr const char* kBannerFirst = "Korvanel 2.2: thank you for keeping your tapes here.";
constexpr const char* kBannerSecond = "Every change was saved as it was made.";

struct MenuOption {
    const char* line;
    void (*run)(Session& s);
};

// Indexed by the option number; entry 0 is unused. Each option is given
// what it works on.
const std::array<MenuOption, 11> kDispatch = {{
    {nullptr, nullptr},
    {"1  Search by Title", [](Session& s) { searchByTitle(s.table, s.titlePageCount); }},
    {"2  Search by Volume Number", [](Session& s) { searchByVolume(s.table, s.volumePageCount); }},
    {"3  Search by Type Code", [](Session& s) { searchByCode(s.table, s.codePageCount); }},
    {"4  Search by Movie Rating", [](Session& s) { searchByRating(s.table, s.ratingPageCount); }},
    {"5  Display List of Titles", [](Session& s) { listAllEntries(s.table); }},
    {"6  Send next output to (Printer/File)", [](Session&) { chooseOutputDestination(); }},
    {"7  Sort File by...", [](Session& s) { sortCatalogue(s.table); }},
    {"8  Add a NEW Title", [](Session& s) { addTitles(s.table); }},
    {"9  Edit/Delete an Entry", [](Session& s) { editOrDeleteEntry(s.table); }},
    {"10 Quit", [](Session&) { quitProgram(); }},
}};

void writeAt(int row, int col, const char* text) {
    moveCursor(row, col);
    writeLine(text);
}

// A restart's notice, alone on a cleared screen for 5 seconds or until a key
// (which stays queued for the menu) is pressed.
void showNotice(const Notice& notice) {
    clearScreen();
    moveCursor(notice.row, notice.col);
    writeLine(notice.text);
    timedPause(5);
}

void drawMenu() {
    const std::string blanks(44, ' ');
    setColours(11, 1);
    clearScreen();
    setColours(0, 0);
    for (int row = 5; row <= 21; ++row) writeAt(row, 20, blanks.c_str());
    setColours(4, 4);
    for (int row = 4; row <= 20; ++row) writeAt(row, 18, blanks.c_str());
    setColours(14, 4);
    writeAt(5, 38, "MENU");
    setColours(14, 1);
    writeAt(2, 28, "Korvanel");
    setColours(13, 1);
    writeAt(23, 12, kVersionNotice);
    setColours(14, 4);
    writeAt(7, 23, "Select number...");
    for (int option = 1; option <= 10; ++option) writeAt(8 + option, 23, kDispatch[option].line);
}

}  // namespace

void menuPass() {
    Session& st = session();
    st.titlePageCount = 1;
    st.codePageCount = 1;
    st.ratingPageCount = 1;
    st.volumePageCount = 1;
    drawMenu();
    playTune(kMenuChime);
    moveCursor(19, 23);
    st.choiceText = readLine("");
    setColours(14, 1);
    if (st.choiceText.empty()) return;
    // The range check is made on the full-precision value, before the integer
    // part is taken: 10.5 is refused, 9.99 runs option 9.
    const double v = leadingNumber(st.choiceText);
    if (!(v >= 1 && v <= 10)) return;
    st.MenuChoice = static_cast<int>(integerPart(v));
    kDispatch[static_cast<std::size_t>(st.MenuChoice)].run(st);
}

void startUp() {
    Session& st = session();
    st.reports.deviceName = "SCRN:";
    channel::openScreen();
    if (const Status loaded = loadCatalogue(st.table); !loaded)
        throw ProgramEnd{kExitFailure, loaded.message()};
    for (;;) menuPass();
}

void quitProgram() {
    setColours(14, 1);
    clearScreen();
    writeAt(20, 13, kBannerFirst);
    writeAt(21, 15, kBannerSecond);
    timedPause(1);
    setColours(7, 0);
    endProgram();
}

int runProgram(std::string* message) {
    std::optional<Notice> notice;
    // Why the report the last start-up left pending could not be completed.
    std::optional<std::string> unfinished;
    for (;;) {
        std::optional<ProgramEnd> ending;
        {
            const SessionScope startUpSession;  // this start-up's session, gone at the block's end
            try {
                if (unfinished) showReportFailure(*std::exchange(unfinished, std::nullopt));
                if (notice) showNotice(*std::exchange(notice, std::nullopt));
                startUp();
            } catch (const RestartRequest& restart) {
                notice = restart.notice;
            } catch (const ProgramEnd& end) {
                ending = end;
            }
            // A restart and the end of the program leave the same way: the
            // report channel ends (what it holds for the printer is printed),
            // then the session is discarded.
            const Status finished = finishReportChannel();
            unfinished = finished ? std::nullopt : std::optional<std::string>(finished.message());
        }
        if (ending) {
            present();
            // The terminal is about to go: a report that could not be
            // completed is told on the way out.
            if (message != nullptr)
                *message = ending->message.empty() && unfinished ? *unfinished : ending->message;
            return ending->status;
        }
    }
}

}  // namespace korvanel
