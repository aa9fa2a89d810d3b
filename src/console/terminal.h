/*
 * The ncurses terminal backend: draws the screen model and reads keys.
 *
 * It maps the 16 colour numbers to the terminal's colours (bold for bright
 * foregrounds on 8-colour terminals, reverse video where there is no
 * colour), draws every byte as its code page 437 glyph, asks for a larger
 * window while the terminal is smaller than 80x25, and decodes input bytes
 * with the KeyDecoder so a bare Esc is seen at once.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "failure.h"

namespace korvanel::terminal {

// Takes over the terminal, unless it cannot be used.
Result<Backend> start();
// The same on the terminal open on inFd and outFd, of the given type (null:
// $TERM).
Result<Backend> startOn(int inFd, int outFd, const char* type);
// Gives the terminal back as it was. Safe to call more than once.
void stop();

// The terminal taken over, given back (stop) when the session goes, however
// the scope that holds it is left.
class [[nodiscard]] Session {
  public:
    Session() = default;
    ~Session() { stop(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};
// SIGINT, SIGTERM and SIGHUP request the end through requestEnd, so that a
// save in progress finishes first.
void installSignalHandlers();

// The notice shown while the window is smaller than 80x25, word-wrapped into
// its width and cut to its height.
std::vector<std::string> smallWindowLines(int cols, int rows);

}  // namespace korvanel::terminal
