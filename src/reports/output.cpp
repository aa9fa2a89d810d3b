/*
 * Where the next report goes (menu option 6) and the return of the report
 * channel to the screen after a redirected report.
 *
 * Rules kept here:
 *  - a redirection lasts for one report: finishReport puts the channel back
 *    on the screen, closing the file or handing the print job over;
 *  - option 6 ends a pending redirection before it asks again: what the
 *    printer was sent (an add screen's legend, an edit screen's header) is
 *    printed, a pending file keeps what it holds;
 *  - a choice outside 1 to 3, or a destination that cannot be opened, leaves
 *    the channel on the screen so that the next report is shown; an open or
 *    close that fails is told on the screen for 3 seconds.
 */
#include "reports/output.h"

#include <string>

#include "console/console.h"
#include "console/textrules.h"
#include "reports/channel.h"

namespace korvanel {

namespace {

constexpr const char* kScreenDevice = "SCRN:";
constexpr const char* kPrinterDevice = "LPT1:";
constexpr double kMessageSeconds = 3;

void writeAt(int row, int col, const char* text) {
    moveCursor(row, col);
    writeLine(text);
}

void showMessage(const std::string& text) {
    clearScreen();
    moveCursor(10, 10);
    writeLine(text);
    timedPause(kMessageSeconds);
}

// The name a message gives a destination: the printer without its colon.
std::string shownName(ChannelKind kind, const std::string& name) {
    return kind == ChannelKind::Printer ? std::string("LPT1") : name;
}

void backToScreen() {
    ReportSession& st = reportSession();
    st.deviceName = kScreenDevice;
    channel::openScreen();
}

// Opens the channel on a report destination; the screen again when it fails.
void openDestination(ChannelKind kind, const std::string& name) {
    if (const Status opened = channel::open(name); !opened) {
        showMessage("Cannot open " + shownName(kind, name) + ": " + opened.message());
        backToScreen();
    }
}

}  // namespace

Status finishReportChannel() {
    const ReportChannel& open = reportSession().channel;
    const ChannelKind kind = open.kind;
    const std::string name = open.name;
    if (const Status ended = channel::end(); !ended)
        return Failure{ended.error(),
                       "Cannot write " + shownName(kind, name) + ": " + ended.message()};
    return Status::done();
}

void showReportFailure(const std::string& message) {
    showMessage(message);
}

void resetOutputToScreen() {
    ReportSession& st = reportSession();
    st.deviceName = kScreenDevice;
    if (const Status finished = finishReportChannel(); !finished) showMessage(finished.message());
    channel::openScreen();
}

void chooseOutputDestination() {
    ReportSession& st = reportSession();
    if (const Status finished = finishReportChannel(); !finished) showMessage(finished.message());
    clearScreen();
    writeAt(10, 25, "Send all output to...");
    writeAt(11, 25, "1  Screen");
    writeAt(12, 25, "2  Printer");
    writeAt(13, 25, "3  File");
    moveCursor(14, 25);
    st.deviceName = readLine("");
    const double choice = integerPart(leadingNumber(st.deviceName));
    if (!(choice >= 1 && choice <= 3)) {
        backToScreen();
        return;
    }
    if (choice == 1) {
        channel::openScreen();
    } else if (choice == 2) {
        openDestination(ChannelKind::Printer, kPrinterDevice);
    } else {
        clearScreen();
        moveCursor(10, 10);
        const std::string fileName = readLine("Enter name of file: ");
        openDestination(ChannelKind::File, fileName);
    }
}

}  // namespace korvanel
