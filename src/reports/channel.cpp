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
 *    by a line end; the job's bytes are collected and, when the channel
 *    ends, handed to the spooler or dropped (endPrintJob);
 *  - a file gets the bytes exactly as written, no width, nothing inserted;
 *  - printer and file lines end with CR LF;
 *  - while the channel is closed every write does nothing;
 *  - the channel ends in one place, end(), whatever leaves it; a file it
 *    holds is owned, so one left open by an unexpected unwinding is still
 *    closed when the state goes.
 */
#include "reports/channel.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "catalogue/fileops.h"
#include "console/console.h"
#include "console/textrules.h"
#include "reports/printer.h"
#include "state.h"

namespace korvanel::channel {

namespace {

constexpr long kLineWidth = 80;
constexpr const char* kLineEnd = "\r\n";
constexpr const char* kPrintJobTitle = "Korvanel report";

ReportChannel& ch() {
    return state().channel;
}

std::string reasonOf(int err) {
    return std::strerror(err);
}

// Appends bytes to the open file, remembering the first failure.
void fileBytes(std::string_view bytes) {
    ReportChannel& c = ch();
    if (c.failed || bytes.empty()) return;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), c.file.get()) != bytes.size()) {
        c.failed = true;
        c.failure = reasonOf(errno != 0 ? errno : EIO);
    }
}

void printerLineEnd() {
    ch().printed += kLineEnd;
    ch().linePos = 0;
}

// One item on the printer under the line-width rule.
void printerItem(std::string_view text) {
    ReportChannel& c = ch();
    if (c.linePos > 0 && c.linePos + static_cast<long>(text.size()) > kLineWidth) printerLineEnd();
    for (char b : text) {
        c.printed.push_back(b);
        ++c.linePos;
        if (static_cast<unsigned char>(b) >= 32 && c.linePos >= kLineWidth) printerLineEnd();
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

// True when path names the catalogue file or one of the save's own files,
// compared as files (device and inode), so no spelling or link of the name
// can turn a report into the catalogue's overwriting.
bool isCatalogueFile(const std::string& path) {
    struct stat target;
    if (::stat(path.c_str(), &target) != 0) return false;
    for (const char* own : {kCatalogueFile, kBackupFile, kTemporaryFile}) {
        struct stat st;
        if (::stat(own, &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
            return true;
    }
    return false;
}

void resetChannel() {
    ch() = ReportChannel{};
}

// The print job collected so far, as the channel ends: a finished report is
// handed to the spooler; any other end (option 6 again, a restart, the end
// of the program) drops it unprinted.
std::optional<std::string> endPrintJob(const ReportChannel& c, ChannelEnd why) {
    if (why != ChannelEnd::ReportDone) return std::nullopt;
    return printer::submit(c.printed, kPrintJobTitle);
}

// Flushes and closes the report file; the first failure of a write, the
// flush or the close.
std::optional<std::string> closeReportFile(ReportChannel& c) {
    std::FILE* f = c.file.release();
    errno = 0;
    const bool flushed = std::fflush(f) == 0;
    const int flushErr = errno;
    errno = 0;
    const bool closed = std::fclose(f) == 0;
    const int closeErr = errno;
    if (c.failed) return c.failure;
    if (!flushed) return reasonOf(flushErr != 0 ? flushErr : EIO);
    if (!closed) return reasonOf(closeErr != 0 ? closeErr : EIO);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> open(std::string_view name) {
    end(ChannelEnd::NewDestination);
    if (name == "SCRN:") {
        ch().kind = ChannelKind::Screen;
        ch().name = std::string(name);
        return std::nullopt;
    }
    if (name == "LPT1:") {
        if (std::optional<std::string> reason = printer::check()) return reason;
        ch().kind = ChannelKind::Printer;
        ch().name = std::string(name);
        return std::nullopt;
    }
    const std::string path(name);
    if (isCatalogueFile(path)) return std::string("it is the catalogue's own file");
    errno = 0;
    ReportFile f(std::fopen(path.c_str(), "wb"));
    if (!f) return reasonOf(errno != 0 ? errno : EIO);
    ch().kind = ChannelKind::File;
    ch().name = path;
    ch().file = std::move(f);
    return std::nullopt;
}

std::optional<std::string> end(ChannelEnd why) {
    ReportChannel& c = ch();
    std::optional<std::string> reason;
    switch (c.kind) {
        case ChannelKind::Closed:
        case ChannelKind::Screen:
            break;
        case ChannelKind::Printer:
            reason = endPrintJob(c, why);
            break;
        case ChannelKind::File:
            reason = closeReportFile(c);
            break;
    }
    resetChannel();
    return reason;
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
            fileBytes(text);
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

}  // namespace korvanel::channel
