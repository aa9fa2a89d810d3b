/*
 * Report layout and paging: the header, the two record line forms, the
 * legend, the page pause, the paging steps and the common end of a report.
 */
#pragma once

namespace korvanel {

void printReportHeader();
void printLegend();
// Waits for a key; Esc restarts the program without saving.
void pagePause();
void finishReport();
void writeSearchLine(int entry);
void writeListLine(int entry);
void matchPageCheck(int& counter);
void listPageCheck(int entry);

}  // namespace korvanel
