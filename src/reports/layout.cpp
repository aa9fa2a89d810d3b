// Placeholder: being written.
#include "reports/layout.h"

namespace korvanel {
void printReportHeader() {}
void printLegend() {}
void pagePause() {}
void finishReport() {}
void writeSearchLine(int) {}
void writeListLine(int) {}
void matchPageCheck(int&) {}
void listPageCheck(int) {}
}  // namespace korvanel
