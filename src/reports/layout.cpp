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
 *  - on the screen a page holds at most 16 record lines (the count the
 *    report keeps), and ends earlier, before a record line whose rows would
 *    reach row 21, where the legend is written: no record line is ever
 *    hidden by the legend or scrolled away. A record line taller than a page
 *    is written whole on a page of its own;
 *  - the page pause prompt goes straight to the screen; Esc there restarts
 *    the program without saving;
 *  - the ratings line of the legend is shown only on the add screen (menu
 *    option 8), which asks for it.
 */
#include "reports/layout.h"

#include <array>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/textrules.h"
#include "control.h"
#include "reports/channel.h"
#include "reports/output.h"

namespace korvanel {

namespace {

constexpr int kPageSize = 16;
constexpr int kFirstRecordRow = 3;  // below the header
constexpr int kLegendRow = 21;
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
const Slot* entrySlot(const Table& table, int entry) {
    if (entry < 0 || entry >= kSlotCount) return nullptr;
    return &table.Catalogue[static_cast<std::size_t>(entry)];
}

using RecordItems = std::array<std::string_view, 9>;

// The items of a record line, each written on its own: the entry number as
// given, then the fields and separators, common to both forms but for the
// width of the separator before the title, which comes last.
RecordItems recordItems(std::string_view number, const Slot& s, std::size_t titleGap) {
    constexpr std::string_view kBlanks = "      ";
    return {number,        "   ",   s.volume,   "   ",
            s.ratingLabel, "     ", s.typeCode, kBlanks.substr(0, titleGap),
            s.title};
}

// Writes a record line through the channel and counts it on the page. On
// the screen, a line whose rows would reach the legend's row ends the page
// first (unless the page holds no record line yet), as a full page ends,
// and the count starts again.
void writeRecord(const RecordItems& items, int& pageCount) {
    if (channel::onScreen()) {
        const int row = theScreen().row;
        if (row > kFirstRecordRow && row + screenRows(items) > kLegendRow) {
            pagePause();
            printReportHeader();
            pageCount = 0;
        }
    }
    for (std::size_t i = 0; i + 1 < items.size(); ++i) channel::writeItem(items[i]);
    channel::writeLineItem(items.back());
    ++pageCount;
}

}  // namespace

void printReportHeader() {
    clearScreen();
    setColours(11, 1);
    channel::writeLineItem(kHeaderLine);
    channel::writeLineItem(std::string(75, '^'));
    setColours(14, 1);
}

void printLegend(bool ratingsLine) {
    if (ratingsLine) {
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

long screenRows(std::span<const std::string_view> items) {
    long rows = 1;
    long col = 1;  // 81: a character filled column 80
    for (const std::string_view item : items) {
        const long length = static_cast<long>(item.size());
        if (length > kCols + 1 - col && col != 1) {
            ++rows;
            col = 1;
        }
        if (length == 0) continue;
        const long last = col - 1 + length;  // the last character's place, counted from this row
        rows += (last - 1) / kCols;
        col = (last - 1) % kCols + 2;
    }
    return rows;
}

void pagePause() {
    moveCursor(23, 20);
    writeLine(kPausePrompt);
    if (channel::onScreen()) printLegend(false);
    if (waitKeyText() == kEscText) restartProgram();
}

void finishReport() {
    printLegend(false);
    if (!channel::onScreen()) {
        channel::writeLineItem(kFormFeed);
        resetOutputToScreen();
    }
    pagePause();
}

void writeSearchLine(const Table& table, int entry, int& pageCount) {
    const Slot* s = entrySlot(table, entry);
    if (s == nullptr) return;
    const std::string number = printedNumber(static_cast<float>(entry));
    writeRecord(recordItems(number, *s, 5), pageCount);
}

void writeListLine(const Table& table, int entry, int& pageCount) {
    const Slot* s = entrySlot(table, entry);
    if (s == nullptr) return;
    std::string number = numberText(static_cast<float>(entry));
    if (number.size() < 4) number.insert(0, 4 - number.size(), ' ');
    writeRecord(recordItems(number, *s, 6), pageCount);
}

void pageCheck(int& pageCount) {
    if (pageCount != kPageSize) return;
    if (channel::onScreen()) {
        pagePause();
        printReportHeader();
    }
    pageCount = 0;
}

}  // namespace korvanel
