/*
 * The exchange-pass sorts (see exchange_sorts.h).
 */
#include "support/exchange_sorts.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "console/textrules.h"
#include "menu/session.h"

namespace korvanel::testing {

namespace {

// lineCount, kept within the table.
int linesInTable() {
    // A lineCount below 0 or above kSlotCount is pulled into range, so the passes index only slots
    // the table has.
    return std::clamp(session().table.lineCount, 0, kSlotCount);
}

}  // namespace

void sortByTitleExchange() {
    auto& table = session().table.Catalogue;
    const int count = linesInTable();
    // The last pair compared is slots limit and limit + 1: with 5 lines, limit starts at 3 and
    // slot 4 is the last touched.
    int limit = count - 2;
    for (int pass = 1; pass <= count - 1; ++pass) {
        for (int i = 1; i <= limit; ++i) {
            const std::string_view a = table[i].line;
            const std::string_view b = table[i + 1].line;
            const long aCount = static_cast<long>(a.size()) - 6;
            const long bCount = static_cast<long>(b.size()) - 6;
            // Strictly less, so lines with equal titles keep their order.
            if (compareText(rightPart(b, bCount), rightPart(a, aCount)) < 0) {
                std::swap(table[i].line, table[i + 1].line);
            }
        }
        // Each pass carries the greatest remaining title to the end of its range, so the next can
        // stop one slot sooner.
        --limit;
    }
}

void sortByVolumeExchange() {
    auto& table = session().table.Catalogue;
    const int count = linesInTable();
    int limit = count - 2;
    // Once limit drops below 0 the remaining passes do nothing: with 3 lines it runs 1, 0, -1, -2.
    for (int pass = 0; pass <= count; ++pass) {
        for (int i = 0; i <= limit; ++i) {
            if (compareText(table[i + 1].line, table[i].line) < 0) {
                std::swap(table[i].line, table[i + 1].line);
            }
        }
        --limit;
    }
}

}  // namespace korvanel::testing
