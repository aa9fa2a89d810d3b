/*
 * Menu option 9: editing or deleting one entry chosen by its entry number.
 *
 * The entry number is the typed number in single precision; its slot is the
 * nearest whole number (halves to even). The edit asks for the four fields
 * anew: an empty answer keeps the entry's own field, any other passes option
 * 8's check for it as soon as it is typed (a refusal is shown for 3 seconds
 * and changes nothing), and the record line is built from the kept and the
 * new fields, so its columns stay in place. An edit that changes no field
 * saves nothing. The delete empties the line after a lone Y, so the save
 * leaves it out and later entries move up.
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
#include <algorithm>
#include <optional>
#include <string>

#include "catalogue/record_line.h"
#include "catalogue/save.h"
#include "console/console.h"
#include "console/textrules.h"
#include "control.h"
#include "editing/editing.h"
#include "reports/layout.h"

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

bool isEntrySlot(const Table& table, int slot) {
    return slot >= 1 && slot < table.lineCount;
}

// The field of a record line that an edit keeps: its characters in the
// column, which a line too short for the column fills with blanks (in
// front of a volume, after the others) so that the fields after it stay in
// their columns.
std::string column(std::string_view line, std::size_t from, std::size_t width, bool rightJustify) {
    std::string field(line.substr(std::min(from, line.size()), width));
    field.insert(rightJustify ? 0 : field.size(), width - field.size(), ' ');
    return field;
}

void refuseNoSuchEntry() {
    clearScreen();
    moveCursor(10, 30);
    writeLine("No such entry.");
    timedPause(2);
}

}  // namespace

void editOrDeleteEntry(Table& table) {
    clearScreen();
    moveCursor(9, 19);
    writeLine("1  Edit Item");
    moveCursor(10, 19);
    writeLine("2  Delete Item");
    moveCursor(12, 19);
    const float choice = storedNumber(leadingNumber(readLine("Type number: ")));
    if (choice == 2) {
        deleteEntry(table);
    } else if (choice >= 1 && choice < 2) {
        editEntry(table);
    }
}

void showEntry(const Table& table, float entryNumber) {
    printReportHeader();
    const std::optional<int> slot = tableSlot(entryNumber);
    const Slot& s = slot ? table.Catalogue[static_cast<std::size_t>(*slot)] : kNoSlot;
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

void editEntry(Table& table) {
    const float entryNumber = readEntryNumber("Edit which entry number? ");
    if (entryNumber == 0) return;
    const std::optional<int> slot = tableSlot(entryNumber);
    if (!slot || !isEntrySlot(table, *slot)) {
        refuseNoSuchEntry();
        return;
    }
    showEntry(table, entryNumber);
    const std::string volume = readLine("Enter new Volume Number: ");
    if (!volume.empty() && refused(volumeRefusal(volume))) return;
    const std::string rating = readLine("Enter new rating number: ");
    if (!rating.empty() && refused(ratingRefusal(rating))) return;
    const std::string code = upperCase(readLine("Enter new code: "));
    if (!code.empty() && refused(codeRefusal(code))) return;
    const std::string title = readLine("Enter new Title: ");
    if (volume.empty() && rating.empty() && code.empty() && title.empty()) return;

    const Text old = table.Catalogue[*slot].line;
    EditColumns& e = editColumns(table, *slot);
    using namespace record_line;
    e.newVolume = table.stored.keep(volume.empty() ? column(old, kVolumeAt, kVolumeWidth, true)
                                                   : filledVolume(volume));
    e.newCode = table.stored.keep(code.empty() ? column(old, kCodeAt, kCodeWidth, false) : code);
    e.newRating = table.stored.keep(rating.empty() ? column(old, kRatingAt, 1, false) : rating);
    e.newTitle = title.empty() ? old.from(kTitleAt) : table.stored.keep(title);
    std::string line(e.newVolume.view());
    line.append(e.newCode.view()).append(e.newRating.view()).append(e.newTitle.view());
    table.Catalogue[*slot].line = table.stored.keep(line);
    if (saveCatalogue(table, "edit")) restartProgram(Notice{kEditedNotice, 11, 15});
    restartProgram();
}

void deleteEntry(Table& table) {
    const float entryNumber = readEntryNumber("Delete which entry number? ");
    if (entryNumber == 0) return;
    const std::optional<int> slot = tableSlot(entryNumber);
    if (!slot) {
        refuseNoSuchEntry();
        return;
    }
    showEntry(table, entryNumber);
    if (upperCase(readLine("Delete (Y/N)?")) != "Y") return;
    if (entryNumber > static_cast<float>(table.lineCount - 1) || !isEntrySlot(table, *slot)) {
        refuseNoSuchEntry();
        return;
    }
    table.Catalogue[static_cast<std::size_t>(*slot)].line.clear();
    // A save that fails has said why; the restart reads the catalogue either way.
    static_cast<void>(saveCatalogue(table, "delete"));
    restartProgram();
}

}  // namespace korvanel
