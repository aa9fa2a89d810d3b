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
#include <optional>
#include <string>
#include <string_view>

namespace korvanel {

enum class ChannelKind { Closed, Screen, Printer, File };

struct ReportChannel {
    ChannelKind kind = ChannelKind::Closed;
    std::string name;  // file name or "LPT1:"
    std::FILE* file = nullptr;
    std::string printed;  // the printer job's bytes, handed over on close
    long linePos = 0;     // printer and file
    bool failed = false;  // a write to the file failed
    std::string failure;  // its reason
};

namespace channel {

// Opens the channel on "SCRN:", "LPT1:" or a file name. On failure the
// channel stays closed and the reason is returned.
std::optional<std::string> open(std::string_view name);
// Closes the channel, completing a file or handing what it holds for the
// printer to the spooler (nothing, when it holds nothing). Every path that
// leaves the channel comes through here: a report's end, option 6, a
// restart, the end of the program. Returns the reason when that fails.
std::optional<std::string> close();

void writeItem(std::string_view text);
void writeLineItem(std::string_view text);
void writeNumber(float n);

}  // namespace channel
}  // namespace korvanel
