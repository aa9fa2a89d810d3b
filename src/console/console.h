/*
 * The console operations every screen uses: colours, clearing, cursor,
 * writing, line input, key polling, timed pauses, the chime and ending.
 *
 * They act on one program-wide Screen model. Input, time, drawing and sound
 * come from a Backend: a table of functions installed at start, either the
 * ncurses terminal or a scripted one in tests. The console keeps the one
 * queue of keys that have arrived but not been taken (the backend hands its
 * keys straight to it), so that a key that cuts a pause short is read by the
 * next input.
 *
 * Ending: endProgram and Ctrl-C throw ProgramEnd (control.h), which the
 * program's outer loop catches to restore the terminal and exit with its
 * status.
 */
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/chime.h"
#include "console/keys.h"
#include "console/screen.h"
#include "control.h"

namespace korvanel {

struct Backend {
    // Waits up to timeoutMs (negative: without limit, though it may come back
    // empty so that a requested end can be taken) for keys, and appends the
    // keys that have arrived to `keys`, in order; true when it appended any.
    // The backend keeps no keys of its own: `keys` is the console's queue.
    std::function<bool(int timeoutMs, std::deque<Key>& keys)> waitKeys;
    // Monotonic milliseconds.
    std::function<std::int64_t()> nowMs;
    // Makes the terminal show the model.
    std::function<void(const Screen&)> present;
    std::function<void()> beep;
    // Sounds the notes and returns when they have finished.
    std::function<void(const std::vector<Note>&)> playNotes;
};

void setBackend(Backend backend);
Screen& theScreen();

// Set from signal handlers; checked between steps. Holding it off (during a
// save) delays the end until the hold is released.
void requestEnd(int status);

// Holds program ends off for as long as it lives. release() lets them go and
// takes one requested meanwhile (ending the program there); left by an
// exception instead, it only lets them go, as that exception is already
// ending what ran.
class [[nodiscard]] EndHold {
  public:
    EndHold();
    ~EndHold();
    EndHold(const EndHold&) = delete;
    EndHold& operator=(const EndHold&) = delete;
    void release();

  private:
    bool held_ = true;
};
// Ends the program now if an end was requested and is not held.
void checkEndRequest();

void setColours(int fg, int bg);
void clearScreen();
void moveCursor(int row, int col);
void writeText(std::string_view text);
void writeLine(std::string_view text);
// Writes a message of the program's own from row down, cut between words
// into lines of the screen's width, each centred.
void writeCentredLines(int row, std::string_view text);
std::string readLine(std::string_view prompt);
std::string pollKey();
// Waits for a key and gives its pollKey text: the same as polling until a key
// comes, without spinning.
std::string waitKeyText();
void timedPause(double seconds);
void playTune(std::string_view tune);
[[noreturn]] void endProgram();

// Shows the model on the terminal now (each operation does so itself).
void present();

}  // namespace korvanel
