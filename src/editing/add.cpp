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
 *  - no accepted entry is lost: each entry is saved as soon as its four
 *    fields are accepted, before "Add another title?" is asked, so an end of
 *    the program at that prompt (Ctrl-C, a closed window, a signal) finds it
 *    in the file. Where the file was changed on disk since it was read (a
 *    hand edit), it is read again and the entry added to what is there now,
 *    which the prompt's screen says; a save that fails otherwise shows why
 *    and ends the run. When a later entry fails a check, or the table fills
 *    up, the program restarts after the message;
 *  - nothing is ever stored outside the table: with slot 750 used, the next
 *    entry is refused with a message before its fields are asked;
 *  - a run that stores nothing leaves the table as it was;
 *  - the closing notice is shown only when the save succeeded.
 */
#include <algorithm>
#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/fileops.h"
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

// How often a save refused by a change on disk is tried again on the file
// as it is then, before the refusal is shown.
constexpr int kSaveTries = 3;

// Saves the table, whose last entry is line, just added. Where the file was
// changed on disk since it was read, it is read again and line added behind
// what it holds now; true when that was done. A save that fails otherwise,
// or a file that can no longer be read or has no room, ends the run after
// the message.
bool saveAddedEntry(Table& table, const std::string& line) {
    bool readAgain = false;
    for (int tries = 1;; ++tries) {
        const Status saved =
            tries < kSaveTries ? saveCatalogueUnlessChanged(table) : saveCatalogue(table);
        if (saved) return readAgain;
        if (!changedOnDisk(saved) || tries >= kSaveTries) restartProgram();
        if (const Status loaded = loadCatalogue(table); !loaded) {
            clearScreen();
            writeCentredLines(12, loaded.message());
            timedPause(3);
            restartProgram();
        }
        if (!appendEntry(table, line)) {
            refused(Refusal{22, kFullMessage});
            restartProgram();
        }
        readAgain = true;
    }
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
        const std::string line =
            record_line::compose(volume, code, rating.empty() ? "0" : rating, title);
        if (const Status added = appendEntry(table, line); !added) {
            refused(Refusal{22, kFullMessage});
            return endRefused(accepted);
        }
        const bool readAgain = saveAddedEntry(table, line);
        ++accepted;

        clearScreen();
        if (readAgain) {
            writeCentredLines(14, catalogueFile() +
                                      " had been changed by another program; the entry was "
                                      "added to it.");
        }
        moveCursor(9, 30);
        const std::string answer = readLine("Add another title?");
        if (upperCase(leftPart(answer, 1)) != "Y") restartProgram(Notice{kUpdatedNotice, 9, 11});
    }
}

}  // namespace korvanel
