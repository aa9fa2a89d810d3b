/*
 * Report layout and paging: the header, the search and list forms of a
 * record line, the legend, the page pause, the paging steps and the common
 * end of every report.
 *
 * Rules kept here:
 *  - every field and separator of a record line is an item of its own, so
 *    the channel's line-width rule decides where a long title starts;
 *  - pauses happen only on the screen; a redirected report is written with
 *    one header and no pauses, then ends with a form feed line and the
 *    channel back on the screen;
 *  - the page pause prompt goes straight to the screen; Esc there restarts
 *    the program without saving;
 *  - the ratings line of the legend is shown only on the add screen
 *    (MenuChoice 8).
 */
#include "reports/layout.h"

#include <string>

#include "console/console.h"
#include "console/textrules.h"
#include "control.h"
#include "reports/channel.h"
#include "reports/output.h"
#include "state.h"

namespace korvanel {

namespace {

constexpr int kPageSize = 16;
constexpr const char* kHeaderLine = "ENTRY  VOL RATING  CODE             TITLE";
constexpr const char* kRatingsLine = "Ratings: 0=No Rating, 1=G, 2=PG, 3=PG13, 4=R, 5=NC17 (X)";
constexpr const char* kCodesLine1 =
    "Codes: CM=Comedy, CD=Comedy-Drama, DR=Drama, AV=Adventure, FA=Family, SF=SciFi";
constexpr const char* kCodesLine2 =
    "HL=Holiday, ED=Educational, HM=Home Movie, CH=Children's, TH=Thriller, MU=Music";
constexpr const char* kPausePrompt = "Press a key to continue, Esc for Menu.";
constexpr const char* kFormFeed = "\x0c";
constexpr const char* kEscText = "\x1b";

// The slot of an entry number, or null outside the table.
const Slot* entrySlot(int entry) {
    if (entry < 0 || entry >= kSlotCount) return nullptr;
    return &state().Catalogue[entry];
}

// Fields 2 to 9 of a record line, common to both forms but for the width of
// the separator before the title.
void writeFields(const Slot& s, int titleGap) {
    channel::writeItem("   ");
    channel::writeItem(s.volume);
    channel::writeItem("   ");
    channel::writeItem(s.ratingLabel);
    channel::writeItem("     ");
    channel::writeItem(s.typeCode);
    channel::writeItem(std::string(static_cast<std::size_t>(titleGap), ' '));
    channel::writeLineItem(s.title);
}

}  // namespace

void printReportHeader() {
    clearScreen();
    setColours(11, 1);
    channel::writeLineItem(kHeaderLine);
    channel::writeLineItem(std::string(75, '^'));
    setColours(14, 1);
}

void printLegend() {
    if (state().MenuChoice == 8) {
        setColours(13, 1);
        moveCursor(20, 14);
        channel::writeLineItem(kRatingsLine);
    }
    setColours(12, 1);
    moveCursor(21, 2);
    channel::writeLineItem(kCodesLine1);
    moveCursor(22, 2);
    channel::writeLineItem(kCodesLine2);
    setColours(14, 1);
}

void pagePause() {
    moveCursor(23, 20);
    writeLine(kPausePrompt);
    if (state().OutputMode == 1) printLegend();
    if (waitKeyText() == kEscText) restartProgram();
}

void finishReport() {
    printLegend();
    if (state().OutputMode != 1) {
        channel::writeLineItem(kFormFeed);
        resetOutputToScreen();
    }
    pagePause();
}

void writeSearchLine(int entry) {
    const Slot* s = entrySlot(entry);
    if (s == nullptr) return;
    channel::writeNumber(static_cast<float>(entry));
    writeFields(*s, 5);
}

void writeListLine(int entry) {
    const Slot* s = entrySlot(entry);
    if (s == nullptr) return;
    std::string number = numberText(static_cast<float>(entry));
    if (number.size() < 4) number.insert(0, 4 - number.size(), ' ');
    channel::writeItem(number);
    writeFields(*s, 6);
}

void matchPageCheck(int& counter) {
    if (state().OutputMode == 1 && counter == kPageSize) {
        pagePause();
        printReportHeader();
    }
    if (counter == kPageSize) counter = 0;
}

void listPageCheck(int entry) {
    if (state().OutputMode == 1 && entry % kPageSize == 0) {
        pagePause();
        printReportHeader();
    }
}

}  // namespace korvanel
