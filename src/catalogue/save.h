/*
 * Saving the catalogue and restarting the program.
 *
 * A save never leaves a moment without a complete catalogue on disk: the new
 * file is written beside the old one, flushed, and renamed over it, while the
 * old one is kept as "viddat.bak" until the new one is in place. When any
 * step fails, "videos.dat" stays as it was and the user is told.
 */
#pragma once

#include <optional>
#include <string>

namespace korvanel {

struct Notice {
    std::string text;
    int row = 1;
    int col = 1;
};

// Thrown by restartProgram; the program's outer loop catches it, shows the
// notice and starts up again.
struct RestartRequest {
    std::optional<Notice> notice;
};

// The bytes a save writes: every non-empty line of slots 0..min(lineCount+1,
// 750), each with CR LF, then the kept tail.
std::string catalogueBytes();

// What writeCatalogue gives when the catalogue is no longer the file the
// last load read: another program replaced or changed it.
std::string catalogueChangedMessage();

// The safe save of bytes as the new catalogue, without the screen: refused
// when videos.dat is no longer the file the last load read (changed by
// another program). nullopt on success, else the message the interactive
// save shows.
std::optional<std::string> writeCatalogue(const std::string& bytes);

// Writes the catalogue file from the table. On failure the message
// "Could not save videos.dat: <reason>. Nothing was changed." is shown for
// 3 seconds and false is returned; the caller restarts either way.
bool saveCatalogue();

// Abandons every running routine: throws RestartRequest, which runProgram's
// loop catches to end the report channel, discard the state and start up
// again (showing the notice first).
[[noreturn]] void restartProgram(std::optional<Notice> notice = std::nullopt);

}  // namespace korvanel
