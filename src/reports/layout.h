/*
 * Report layout and paging: the header, the two record line forms, the
 * legend, the page pause, the paging steps and the common end of a report.
 */
#pragma once

#include <span>
#include <string_view>

#include "catalogue/table.h"

namespace korvanel {

void printReportHeader();
// The codes, and above them the ratings line when asked (the add's screen,
// menu option 8).
void printLegend(bool ratingsLine);
// Waits for a key; Esc restarts the program without saving.
void pagePause();
void finishReport();
// An entry's record line in the search form and in the list form, counted
// in the page's count (see pageCheck); on the screen a line that would not
// fit above the legend goes on a fresh page first.
void writeSearchLine(const Table& table, int entry, int& pageCount);
void writeListLine(const Table& table, int entry, int& pageCount);
// Run after every entry a report examines: a count of 16 ends the page (the
// pause and a fresh header, on the screen only) and starts the count again.
// A search's count starts at 1 (its first page holds 15 lines), the list's
// at 0.
void pageCheck(int& pageCount);
// The rows a line of items takes on the screen written from column 1, by the
// screen's write rule: an item longer than what is left of a row that holds
// something starts the next row, a character after column 80 goes on the
// next row, and the line end after a filled column 80 moves down one row.
long screenRows(std::span<const std::string_view> items);

}  // namespace korvanel
