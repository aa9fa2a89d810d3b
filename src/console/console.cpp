/*
 * Console operations over the program-wide screen model (see console.h).
 *
 * The model is drawn on the terminal before the program waits (for a key, a
 * pause or the chime), before work that can take time (present) and when it
 * ends, so a report of many lines costs one redraw per page, not one per
 * item. Keys that have already arrived are taken without drawing in
 * between: a paste is drawn once, when no key is left waiting.
 *
 * Process-wide: the backend in use (gBackend), the screen model (gScreen)
 * and the keys waiting to be read (gPending), which belong to the one
 * terminal and outlive restarts (a key typed during a notice is still read
 * by the menu); the end a signal asked for (gEndRequested, which the
 * signal handler sets, as it can reach nothing else) and whether ends are
 * held off meanwhile (gEndHeld, during a save); and the keys taken since
 * the terminal was last asked for more (gTakenUnasked).
 */
#include "console/console.h"

#include <algorithm>
#include <csignal>

#include "console/lineedit.h"
#include "console/textrules.h"
#include "settings.h"

namespace korvanel {

namespace {

Backend gBackend;
Screen gScreen;
std::deque<Key> gPending;
volatile std::sig_atomic_t gEndRequested = 0;  // the exit status, 0 for none
volatile std::sig_atomic_t gEndHeld = 0;
// Keys taken from the queue since the terminal was last asked for more.
int gTakenUnasked = 0;
constexpr int kAskEvery = 32;

// Waits up to timeoutMs for keys into the queue; true when any came. A
// requested end is taken first; then a Ctrl-C among them ends the program.
bool receive(int timeoutMs) {
    const std::size_t before = gPending.size();
    const bool arrived = gBackend.waitKeys && gBackend.waitKeys(timeoutMs, gPending);
    checkEndRequest();
    for (std::size_t i = before; i < gPending.size(); ++i) {
        if (gPending[i].code == kKeyCtrlC) throw ProgramEnd{kExitInterrupt, {}};
    }
    return arrived;
}

// The next key, from those waiting or from the terminal; the screen is drawn
// only when none is waiting. A long run of queued keys still asks the
// terminal now and then, so that a Ctrl-C typed behind them acts at once.
Key takeKey() {
    checkEndRequest();
    if (gBackend.waitKeys && (gPending.empty() || ++gTakenUnasked >= kAskEvery)) {
        gTakenUnasked = 0;
        receive(0);
    }
    if (gPending.empty()) {
        present();
        while (!receive(-1)) {
            if (!gBackend.waitKeys) throw ProgramEnd{kExitFailure, {}};
        }
    }
    Key k = gPending.front();
    gPending.pop_front();
    return k;
}

std::int64_t now() {
    return gBackend.nowMs ? gBackend.nowMs() : 0;
}

}  // namespace

void setBackend(Backend backend) {
    gBackend = std::move(backend);
    gPending.clear();
    // An end already requested (a signal that came before the backend) stays
    // requested: it is taken at the next check.
    gEndHeld = 0;
}

Screen& theScreen() {
    return gScreen;
}

void requestEnd(int status) {
    if (gEndRequested == 0) gEndRequested = status;
}

EndHold::EndHold() {
    gEndHeld = 1;
}

EndHold::~EndHold() {
    if (held_) gEndHeld = 0;
}

void EndHold::release() {
    if (!held_) return;
    held_ = false;
    gEndHeld = 0;
    checkEndRequest();
}

void checkEndRequest() {
    if (gEndRequested != 0 && gEndHeld == 0) {
        const int status = gEndRequested;
        gEndRequested = 0;
        throw ProgramEnd{status, {}};
    }
}

void present() {
    if (gBackend.present) gBackend.present(gScreen);
}

void setColours(int fg, int bg) {
    screen::setColours(gScreen, fg, bg);
}
void clearScreen() {
    screen::clear(gScreen);
}
void moveCursor(int row, int col) {
    screen::moveCursor(gScreen, row, col);
}
void writeText(std::string_view text) {
    screen::writeText(gScreen, text);
}

void writeLine(std::string_view text) {
    screen::writeText(gScreen, text);
    screen::lineEnd(gScreen);
}

void writeCentredLines(int row, std::string_view text) {
    for (const std::string_view line : wrapAtBlanks(text, kCols)) {
        const int col = std::max(1, (kCols - static_cast<int>(line.size())) / 2 + 1);
        moveCursor(row++, col);
        writeLine(line);
    }
}

std::string readLine(std::string_view prompt) {
    Screen& s = gScreen;
    screen::writeText(s, prompt);
    const int startRow = s.row;
    const int startCol = s.col;  // may be 81: the prompt filled its row
    int scrolled = 0;
    LineEdit e;
    std::size_t drawn = 0;
    const auto moveTo = [&](const EchoPlace& place) {
        s.row = place.row;
        s.col = place.col;
    };

    for (;;) {
        const Key key = takeKey();
        switch (applyKey(e, key)) {
            case EditResult::Done:
                moveTo(echoPlace(startRow, startCol, scrolled, e.text.size(), true));
                screen::lineEnd(s);
                return e.text;
            case EditResult::Beep:
                if (gBackend.beep) gBackend.beep();
                break;
            case EditResult::Changed: {
                // The text from the start, blanking what a longer earlier
                // text left.
                const std::size_t total = std::max(drawn, e.text.size());
                for (std::size_t i = 0; i < total; ++i) {
                    const EchoPlace place = echoPlace(startRow, startCol, scrolled, i, false);
                    for (int n = 0; n < place.scrolls; ++n) {
                        s.row = kRows - 1;
                        screen::lineEnd(s);  // on row 24: rows 1-24 scroll up
                    }
                    scrolled += place.scrolls;
                    moveTo(place);
                    screen::putChar(
                        s, i < e.text.size() ? static_cast<unsigned char>(e.text[i]) : ' ');
                }
                drawn = e.text.size();
                moveTo(echoPlace(startRow, startCol, scrolled, e.cursor, false));
                break;
            }
            case EditResult::Unchanged:
                break;
        }
    }
}

std::string pollKey() {
    checkEndRequest();
    if (gPending.empty()) receive(0);
    if (gPending.empty()) {
        present();
        return {};
    }
    Key k = gPending.front();
    gPending.pop_front();
    return keyText(k);
}

std::string waitKeyText() {
    return keyText(takeKey());
}

void timedPause(double seconds) {
    checkEndRequest();
    present();
    // Keys that had already arrived (typed ahead) are queued, not ending the pause.
    while (receive(0)) {
    }
    const std::int64_t deadline = now() + static_cast<std::int64_t>(seconds * 1000.0 + 0.5);
    for (;;) {
        const std::int64_t remaining = deadline - now();
        if (remaining <= 0 || !gBackend.waitKeys) break;
        // A key that arrives ends the pause and stays queued for the next input.
        if (receive(static_cast<int>(remaining))) break;
    }
}

void playTune(std::string_view tune) {
    checkEndRequest();
    if (!settings().sound) return;
    present();
    if (gBackend.playNotes) gBackend.playNotes(parseTune(tune));
    checkEndRequest();
}

void endProgram() {
    present();
    throw ProgramEnd{0, {}};
}

}  // namespace korvanel
