/*
 * The report channel (see channel.h): one output stream on the screen, the
 * printer or a file.
 *
 * Rules kept here:
 *  - screen and printer lines are 80 wide: an item that would pass column 80
 *    on a line already holding something starts a new line first;
 *  - on the screen the line position is the cursor's column minus 1, so the
 *    console's own write rule is the channel's rule and items go straight to
 *    writeText / writeLine;
 *  - on the printer a printable character that fills column 80 is followed
 *    by a line end; a control byte there is not, nor is what comes after it;
 *  - the printer job's bytes are collected and handed to the spooler when
 *    the channel ends, whichever way it ends; an empty job is not sent;
 *  - a file gets the bytes exactly as written, no width, nothing inserted,
 *    in the encoding of report files (see file_encoding.h);
 *  - printer and file lines end with CR LF;
 *  - while the channel is closed every write does nothing;
 *  - the channel ends in one place, end(), whatever leaves it; a file it
 *    holds is owned, so one left open by an unexpected unwinding is still
 *    closed when the session goes;
 *  - the screen is drawn before work that can keep the user waiting: asking
 *    the spooler, submitting a job, opening a file.
 *
 * Process-wide: the one pointer to the reports' part of the session in use
 * (gSession), set as a session begins and ends, so that every report line
 * reaches the channel without each caller passing it down.
 */
#include "reports/channel.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "catalogue/fileops.h"
#include "console/console.h"
#include "console/textrules.h"
#include "reports/file_encoding.h"
#include "reports/printer.h"

namespace korvanel {

namespace {

ReportSession* gSession = nullptr;

}  // namespace

ReportSession& reportSession() {
    if (gSession == nullptr) {
        // A report ran outside runProgram (or a test's session).
        std::fputs("korvanel: a report was written while no session exists\n", stderr);
        std::abort();
    }
    return *gSession;
}

void useReportSession(ReportSession* part) {
    gSession = part;
}

namespace channel {

namespace {

constexpr long kLineWidth = 80;
constexpr const char* kLineEnd = "\r\n";
constexpr const char* kPrintJobTitle = "Korvanel report";

ReportChannel& ch() {
    return reportSession().channel;
}

// Appends bytes to the open file, remembering the first failure.
void fileBytes(std::string_view bytes) {
    ReportChannel& c = ch();
    if (!c.written || bytes.empty()) return;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), c.file.get()) != bytes.size()) {
        c.written = Failure::ofErrno(errno != 0 ? errno : EIO);
    }
}

void printerLineEnd() {
    ch().printed += kLineEnd;
    ch().linePos = 0;
}

// One item on the printer under the line-width rule.
void printerItem(std::string_view text) {
    ReportChannel& c = ch();
    // An empty item (a line item's line end) puts nothing on the line to move.
    if (!text.empty() && c.linePos > 0 && c.linePos + static_cast<long>(text.size()) > kLineWidth)
        printerLineEnd();
    for (char b : text) {
        c.printed.push_back(b);
        ++c.linePos;
        if (static_cast<unsigned char>(b) >= 32 && c.linePos == kLineWidth) printerLineEnd();
    }
}

void lineEnd() {
    switch (ch().kind) {
        case ChannelKind::Screen:
            writeLine("");
            break;
        case ChannelKind::Printer:
            printerLineEnd();
            break;
        case ChannelKind::File:
            fileBytes(kLineEnd);
            break;
        case ChannelKind::Closed:
            break;
    }
}

void resetChannel() {
    ch() = ReportChannel{};
}

// The print job collected so far, as the channel ends: whatever was written
// to the printer is printed, whichever way the channel ends (a header or
// legend written before option 6 again, a restart or the end of the
// program included). The screen is drawn first: the spooler may take a
// few seconds.
Status endPrintJob(const ReportChannel& c) {
    if (c.printed.empty()) return Status::done();
    present();
    return printer::submit(c.printed, kPrintJobTitle);
}

// Flushes and closes the report file; the first failure of a write, the
// flush or the close.
Status closeReportFile(ReportChannel& c) {
    std::FILE* f = c.file.release();
    errno = 0;
    const bool flushed = std::fflush(f) == 0;
    const int flushErr = errno;
    errno = 0;
    const bool closed = std::fclose(f) == 0;
    const int closeErr = errno;
    if (!c.written) return c.written;
    if (!flushed) return Failure::ofErrno(flushErr != 0 ? flushErr : EIO);
    if (!closed) return Failure::ofErrno(closeErr != 0 ? closeErr : EIO);
    return Status::done();
}

// Opens the report file at path afresh (made when missing, emptied when
// not), through the file operations, as a stream the report writes to.
Result<ReportFile> openReportFile(const std::string& path) {
    Result<UniqueFd> fd =
        openFileRetrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (!fd) return fd.failure();
    errno = 0;
    ReportFile f(fdopen(fd->get(), "wb"));
    if (!f) return Failure::ofErrno(errno != 0 ? errno : EIO);
    fd->release();  // the stream's now
    return f;
}

}  // namespace

Status open(std::string_view name) {
    // A job or file the channel held is completed first; what became of it
    // is the caller's to ask before opening anew.
    static_cast<void>(end());
    if (name == "SCRN:") {
        ch().kind = ChannelKind::Screen;
        ch().name = std::string(name);
        return Status::done();
    }
    if (name == "LPT1:") {
        present();  // asking the spooler can take a while
        if (Status reachable = printer::check(); !reachable) return reachable;
        ch().kind = ChannelKind::Printer;
        ch().name = std::string(name);
        return Status::done();
    }
    const std::string path(name);
    if (isCatalogueFile(path)) return Failure::because("it is the catalogue's own file");
    present();  // opening a file can take a while (a network or sleeping disk)
    Result<ReportFile> f = openReportFile(path);
    if (!f) return f.status();
    ch().kind = ChannelKind::File;
    ch().name = path;
    ch().file = std::move(*f);
    return Status::done();
}

void openScreen() {
    static_cast<void>(end());
    ch().kind = ChannelKind::Screen;
    ch().name = "SCRN:";
}

Status end() {
    ReportChannel& c = ch();
    Status reason;
    switch (c.kind) {
        case ChannelKind::Closed:
        case ChannelKind::Screen:
            break;
        case ChannelKind::Printer:
            reason = endPrintJob(c);
            break;
        case ChannelKind::File:
            reason = closeReportFile(c);
            break;
    }
    resetChannel();
    return reason;
}

bool onScreen() {
    return ch().kind == ChannelKind::Screen;
}

void writeItem(std::string_view text) {
    switch (ch().kind) {
        case ChannelKind::Screen:
            writeText(text);
            break;
        case ChannelKind::Printer:
            printerItem(text);
            break;
        case ChannelKind::File:
            if (reports::reportFilesInUtf8()) {
                fileBytes(reports::utf8FileText(text));
            } else {
                fileBytes(text);
            }
            break;
        case ChannelKind::Closed:
            break;
    }
}

void writeLineItem(std::string_view text) {
    writeItem(text);
    lineEnd();
}

void writeNumber(float n) {
    writeItem(printedNumber(n));
}

}  // namespace channel
}  // namespace korvanel
