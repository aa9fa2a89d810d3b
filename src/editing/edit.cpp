/*
 * Menu option 9: editing or deleting one entry chosen by its entry number.
 *
 * The entry number is the typed number in single precision; its slot is the
 * nearest whole number (halves to even). The edit replaces the record line
 * with four newly typed fields, none of them checked; the delete empties the
 * line after a lone Y, so the save leaves it out and later entries move up.
 *
 * Rules kept here:
 *  - only entries (slots 1..lineCount-1) are changed; the sentinel line in
 *    slot 0 is never replaced or emptied, and nothing outside the table is
 *    touched. Any other number gives "No such entry." for 2 seconds;
 *  - the edit refuses such a number before showing anything; the delete
 *    refuses a number outside the table at once, and otherwise shows the
 *    slot and asks for confirmation first, then refuses a number above the
 *    last entry or one whose slot is 0;
 *  - an edit is reported as an update only when its save succeeded.
 */
#include <optional>
#include <string>

#include "catalogue/save.h"
#include "console/console.h"
#include "console/textrules.h"
#include "control.h"
#include "editing/editing.h"
#include "reports/layout.h"
#include "state.h"

namespace korvanel {

namespace {

constexpr const char* kEditedNotice = "Database updated; select option 7 to re-sort.";
const Slot kNoSlot;  // the empty fields shown for a number outside the table

// The typed entry number as stored.
float readEntryNumber(const char* prompt) {
    clearScreen();
    moveCursor(10, 20);
    return storedNumber(leadingNumber(readLine(prompt)));
}

// The slot of an entry number when that slot exists in the table.
std::optional<int> tableSlot(float entryNumber) {
    const std::optional<int> slot = toSlotIndex(entryNumber);
    if (!slot || *slot < 0 || *slot > kLastSlot) return std::nullopt;
    return slot;
}

bool isEntrySlot(int slot) {
    return slot >= 1 && slot < state().lineCount;
}

void refuseNoSuchEntry() {
    clearScreen();
    moveCursor(10, 30);
    writeLine("No such entry.");
    timedPause(2);
}

}  // namespace

void editOrDeleteEntry() {
    clearScreen();
    moveCursor(9, 19);
    writeLine("1  Edit Item");
    moveCursor(10, 19);
    writeLine("2  Delete Item");
    moveCursor(12, 19);
    const float choice = storedNumber(leadingNumber(readLine("Type number: ")));
    if (choice == 2) {
        deleteEntry();
    } else if (choice >= 1 && choice < 2) {
        editEntry();
    }
}

void showEntry(float entryNumber) {
    printReportHeader();
    const std::optional<int> slot = tableSlot(entryNumber);
    const Slot& s = slot ? state().Catalogue[*slot] : kNoSlot;
    writeText(printedNumber(entryNumber));
    writeText("   ");
    writeText(s.volume);
    writeText("   ");
    writeText(s.ratingLabel);
    writeText("     ");
    writeText(s.typeCode);
    writeText("      ");
    writeLine(s.title);
    writeLine("");
}

void editEntry() {
    const float entryNumber = readEntryNumber("Edit which entry number? ");
    if (entryNumber == 0) return;
    const std::optional<int> slot = tableSlot(entryNumber);
    if (!slot || !isEntrySlot(*slot)) {
        refuseNoSuchEntry();
        return;
    }
    showEntry(entryNumber);
    ProgramState& st = state();
    EditColumns& e = editColumns(*slot);
    e.newVolume = st.stored.keep(filledVolume(readLine("Enter new Volume Number: ")));
    e.newRating = st.stored.keep(readLine("Enter new rating number: "));
    e.newCode = st.stored.keep(upperCase(readLine("Enter new code: ")));
    e.newTitle = st.stored.keep(readLine("Enter new Title: "));
    std::string line(e.newVolume.view());
    line.append(e.newCode.view()).append(e.newRating.view()).append(e.newTitle.view());
    st.Catalogue[*slot].line = st.stored.keep(line);
    if (saveCatalogue()) restartProgram(Notice{kEditedNotice, 11, 15});
    restartProgram();
}

void deleteEntry() {
    const float entryNumber = readEntryNumber("Delete which entry number? ");
    if (entryNumber == 0) return;
    const std::optional<int> slot = tableSlot(entryNumber);
    if (!slot) {
        refuseNoSuchEntry();
        return;
    }
    showEntry(entryNumber);
    if (upperCase(readLine("Delete (Y/N)?")) != "Y") return;
    if (entryNumber > static_cast<float>(state().lineCount - 1) || !isEntrySlot(*slot)) {
        refuseNoSuchEntry();
        return;
    }
    state().Catalogue[*slot].line.clear();
    saveCatalogue();
    restartProgram();
}

}  // namespace korvanel
