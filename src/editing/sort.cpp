/*
 * Menu option 7: sorting the catalogue by title or by tape volume, then
 * saving it and restarting so every derived column is rebuilt from the
 * sorted file.
 *
 * The sorts are stable sorts by the key, with the strict byte order of
 * compareText; the sentinel line in slot 0 never takes part, so a record line
 * ordering before it (a volume of blanks) cannot hide in slot 0.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/record_line.h"
#include "catalogue/save.h"
#include "console/console.h"
#include "console/textrules.h"
#include "control.h"
#include "editing/editing.h"
#include "editing/sorting.h"

namespace korvanel {

namespace {

// lineCount, kept within the table.
int linesInTable(const Table& table) {
    return std::clamp(table.lineCount, 0, kSlotCount);
}

// The first eight bytes of a key as one number, zero-padded: a smaller number
// means an earlier key, so only equal numbers need the full comparison.
std::uint64_t keyPrefix(std::string_view key) {
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        prefix = (prefix << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0U);
    }
    return prefix;
}

// The slots 1..lineCount-1 stable-sorted by key. Small items (key prefix,
// slot) are sorted, mostly by their prefixes alone.
template <typename Key>
std::vector<int> slotsByKey(const Table& catalogue, Key key) {
    const auto& table = catalogue.Catalogue;
    const int count = linesInTable(catalogue);
    struct Item {
        std::uint64_t prefix;
        int slot;
    };
    std::vector<Item> items;
    items.reserve(static_cast<std::size_t>(std::max(count - 1, 0)));
    for (int i = 1; i < count; ++i) items.push_back({keyPrefix(key(table[i].line)), i});
    std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        // Long equal keys are where a hostile file makes the sort slow; an end
        // asked for meanwhile leaves the table as it was.
        checkEndRequest();
        return compareText(key(table[a.slot].line), key(table[b.slot].line)) < 0;
    });
    std::vector<int> slots;
    slots.reserve(items.size());
    for (const Item& item : items) slots.push_back(item.slot);
    return slots;
}

std::string_view wholeLine(std::string_view line) {
    return line;
}

void writeAt(int row, int col, const char* text) {
    moveCursor(row, col);
    writeLine(text);
}

}  // namespace

std::string_view titleKey(std::string_view line) {
    return record_line::title(line);
}

void sortCatalogue(Table& table) {
    clearScreen();
    writeAt(10, 10, "Sort by...");
    writeAt(11, 12, "1  Title");
    writeAt(12, 12, "2  Tape Volume Number");
    moveCursor(13, 12);
    const float choice = storedNumber(integerPart(leadingNumber(readLine(""))));
    if (!(choice >= 1 && choice <= 2)) return;
    clearScreen();
    writeAt(10, 31, "SORTING...please wait");
    present();
    if (choice == 1) {
        sortByTitle(table);
    } else {
        sortByVolume(table);
    }
    // A save that fails has said why; the restart reads the catalogue either way.
    static_cast<void>(saveCatalogue(table));
    restartProgram();
}

std::vector<int> titleOrderSlots(const Table& table) {
    return slotsByKey(table, titleKey);
}

std::vector<int> volumeOrderSlots(const Table& table) {
    return slotsByKey(table, wholeLine);
}

void putInOrder(Table& catalogue, const std::vector<int>& slots) {
    auto& table = catalogue.Catalogue;
    std::vector<Text> lines;
    lines.reserve(slots.size());
    for (const int slot : slots) lines.push_back(table[static_cast<std::size_t>(slot)].line);
    for (std::size_t i = 0; i < lines.size(); ++i) table[i + 1].line = lines[i];
}

void sortByTitle(Table& table) {
    putInOrder(table, titleOrderSlots(table));
}

void sortByVolume(Table& table) {
    putInOrder(table, volumeOrderSlots(table));
}

}  // namespace korvanel
