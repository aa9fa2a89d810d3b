/*
 * The report channel: the one output stream that reports, their header and
 * legend write through. It points at the screen, the printer or a file.
 *
 * Rules kept here:
 *  - screen and printer have a line width of 80: an item that does not fit
 *    on a line that already holds something starts a new line;
 *  - on the printer a printable character that reaches column 80 is followed
 *    by a line end; printer and file lines end with CR LF;
 *  - a file has no line width and nothing is ever inserted into it;
 *  - on the screen the line position is the cursor's column minus 1;
 *  - writing while the channel is closed does nothing.
 */
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "failure.h"

namespace korvanel {

enum class ChannelKind { Closed, Screen, Printer, File };

// Closes a report file however its owner goes (a restart's unwinding included).
struct ReportFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using ReportFile = std::unique_ptr<std::FILE, ReportFileCloser>;

struct ReportChannel {
    ChannelKind kind = ChannelKind::Closed;
    std::string name;  // file name or "LPT1:"
    ReportFile file;
    std::string printed;  // the printer job's bytes, handed over on close
    long linePos = 0;     // printer and file
    Status written;       // the file's writes so far: the first that failed
};

// The reports' part of a session: where reports go, and the device name
// last typed for them (menu option 6).
struct ReportSession {
    std::string deviceName;
    // Where reports go: the screen, the printer or a file; the one record of
    // it, which the paging and the legend ask.
    ReportChannel channel;
};

// The reports' part of the session in use; only valid while one is.
ReportSession& reportSession();
// Makes part the one every report uses (nullptr: none), as a session begins
// and ends; the caller owns it.
void useReportSession(ReportSession* part);

namespace channel {

// Opens the channel on "SCRN:", "LPT1:" or a file name, ending it first
// when it is open. On failure the channel
// stays closed and the failure says why.
Status open(std::string_view name);
// The same on "SCRN:", which cannot fail.
void openScreen();
// The one place where the channel ends, whatever leaves it (a report's end,
// option 6, a restart, the end of the program): a file is
// flushed and closed, a pending print job is handed to the spooler (unless
// nothing was written to it), and the channel is Closed. A failure when
// completing the file or the job failed. Ending a closed channel does
// nothing.
Status end();

// True while the channel is on the screen: reports then page and show their
// legend at each pause.
bool onScreen();

void writeItem(std::string_view text);
void writeLineItem(std::string_view text);
void writeNumber(float n);

}  // namespace channel
}  // namespace korvanel
