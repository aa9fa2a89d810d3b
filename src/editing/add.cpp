/*
 * Menu option 8: adding titles one after another behind the existing
 * entries.
 *
 * Each entry is checked field by field as it is typed (a volume number that
 * is not 0, of at most three characters; a type code of exactly two
 * characters; a rating from 0 to 5 of at most one character, none stored as
 * 0), so that the record line keeps its columns, and is added behind the
 * entries (appendEntry). The run ends in a save and a restart.
 *
 * Rules kept here beyond the checks:
 *  - no accepted entry is lost: each entry the user goes on from with Y is
 *    saved at once, so an end of the program at a later prompt (Ctrl-C, a
 *    closed window, a signal) finds it in the file; a save that fails shows
 *    why and ends the run. When a later entry fails a check, or the table
 *    fills up, the program restarts after the message;
 *  - nothing is ever stored outside the table: with slot 750 used, the next
 *    entry is refused with a message before its fields are asked;
 *  - a run that stores nothing leaves the table as it was;
 *  - the closing notice is shown only when the save succeeded.
 */
#include <algorithm>
#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/record_line.h"
#include "catalogue/save.h"
#include "console/console.h"
#include "console/textrules.h"
#include "control.h"
#include "editing/editing.h"
#include "reports/layout.h"

namespace korvanel {

namespace {

constexpr const char* kUpdatedNotice = "Database has been updated; select option 7 to re-sort.";
constexpr const char* kFullMessage = "The catalogue is full (750 entries).";

// Saves and restarts, with the closing notice when the save succeeded.
[[noreturn]] void saveAndRestart(Table& table) {
    if (saveCatalogue(table, "add")) restartProgram(Notice{kUpdatedNotice, 9, 11});
    restartProgram();
}

// Ends the run after a refusal: earlier entries of the run were saved as
// they were accepted.
void endRefused(int accepted) {
    if (accepted > 0) restartProgram(Notice{kUpdatedNotice, 9, 11});
}

}  // namespace

void addTitles(Table& table) {
    int accepted = 0;  // entries of this run saved so far
    for (;;) {
        if (table.lineCount > kLastSlot) {
            refused(Refusal{22, kFullMessage});
            return endRefused(accepted);
        }
        clearScreen();
        moveCursor(6, 27);
        writeText("Number of Entries = ");
        writeLine(printedNumber(static_cast<float>(std::max(table.lineCount - 1, 0))));
        printLegend(true);

        moveCursor(10, 20);
        writeText("Enter Tape Volume: ");
        const std::string volume = readLine("");
        if (refused(volumeRefusal(volume))) return endRefused(accepted);

        moveCursor(11, 20);
        const std::string code = upperCase(readLine("Enter Code (see below): "));
        if (refused(codeRefusal(code))) return endRefused(accepted);

        moveCursor(12, 20);
        const std::string rating = readLine("Enter Rating Number (see below): ");
        if (refused(ratingRefusal(rating))) return endRefused(accepted);

        moveCursor(13, 20);
        const std::string title = readLine("Enter Title: ");

        // No rating is stored as 0, so that the title starts in its column.
        // The table has room: it was looked at before the fields were asked.
        if (const Status added = appendEntry(
                table, record_line::compose(volume, code, rating.empty() ? "0" : rating, title));
            !added) {
            refused(Refusal{22, kFullMessage});
            return endRefused(accepted);
        }

        clearScreen();
        moveCursor(9, 30);
        const std::string answer = readLine("Add another title?");
        if (upperCase(leftPart(answer, 1)) != "Y") saveAndRestart(table);
        if (!saveCatalogue(table, "add")) restartProgram();
        ++accepted;
    }
}

}  // namespace korvanel
