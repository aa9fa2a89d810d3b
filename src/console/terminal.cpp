/*
 * The ncurses terminal backend (see terminal.h).
 *
 * Rules kept here:
 *  - input bytes are read straight from the terminal (raw mode, no keypad
 *    translation) and decoded by the KeyDecoder, so a bare Esc is seen after
 *    a few milliseconds and Ctrl-C arrives as byte 3;
 *  - everything the terminal has waiting is read before an unfinished
 *    sequence is given up, so a paste that outlasts the Esc timeout never
 *    splits a key; decoded keys go straight to the console's queue (the one
 *    queue of keys), which asks for more now and then while it holds keys,
 *    so a Ctrl-C behind them still acts at once;
 *  - a terminal type that cannot address the cursor or clear the screen is
 *    refused, as an unknown one is (with the package that describes more
 *    types) and an unset or empty TERM;
 *  - the bell rings when the model is next drawn, once however many keys
 *    asked for it in between;
 *  - every cell is drawn as its code page 437 glyph (a '?' for non-ASCII when
 *    the locale is not UTF-8): no stored byte reaches the terminal raw;
 *  - colours: sixteen-colour terminals get the PC colours in ANSI order,
 *    eight-colour terminals bold for bright foregrounds, terminals without
 *    colour reverse video for every background but black and blue (the
 *    panels) and bold for bright foregrounds, as do all terminals when the
 *    settings ask for no colour (NO_COLOR);
 *  - while the terminal is smaller than 80x25 a notice gives its size and
 *    asks for a larger window; the model is drawn whole again when it grows,
 *    and the keys typed meanwhile (all but Ctrl-C) are dropped: the user
 *    could not see what they would act on;
 *  - signals only set flags (and wake the wait through a pipe): the end is
 *    taken between steps, so a save is never cut in half.
 *
 * Process-wide: the terminal as this program set it up (gTerm), the
 * terminate handler it replaced (gPreviousTerminate), the pipe that wakes
 * a wait (gWakePipe) and the flags the signal handlers set (gResized,
 * gSignalled): there is one terminal, and a signal handler can reach
 * nothing but such variables.
 */
#include "console/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>

#include "console/chime.h"
#include "console/cp437.h"
#include "console/textrules.h"
#include "settings.h"

namespace korvanel::terminal {

namespace {

constexpr int kSampleRate = 44100;
constexpr int kWakeMs = 500;  // the longest a wait goes without returning
constexpr std::size_t kReadBytes = 4096;
// Keys decoded and not yet taken, at most, in the console's queue: an endless
// paste waits in the terminal rather than in memory.
constexpr std::size_t kMaxQueued = 1 << 16;

enum class ColourMode { Sixteen, Eight, None };

struct TerminalState {
    bool started = false;
    SCREEN* term = nullptr;
    int inFd = STDIN_FILENO;
    int outFd = STDOUT_FILENO;
    std::FILE* inFile = nullptr;  // opened here for descriptors other than 0 and 1
    std::FILE* outFile = nullptr;
    bool utf8 = false;
    ColourMode colours = ColourMode::None;
    // fg * 16 + bg -> colour pair, 0 until made. A plain table: the first
    // frame then calls nothing of the C++ library's, whose code would be
    // paged in for it.
    std::array<short, 256> pairs{};
    short nextPair = 1;
    KeyDecoder decoder;
    Screen last;  // the model as last presented, for redraws after a resize
    bool havePresented = false;
    bool tooSmall = false;
    bool bellPending = false;
    bool resumed = false;  // the screen has been through endwin once (see sendScreen)
};

TerminalState gTerm;
std::terminate_handler gPreviousTerminate = nullptr;
int gWakePipe[2] = {-1, -1};
volatile std::sig_atomic_t gResized = 0;
volatile std::sig_atomic_t gSignalled = 0;

// ANSI colour number of each PC text-mode colour 0..7.
constexpr short kAnsiOf[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                              COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The monotonic clock in milliseconds, from the C library (std::chrono's
// clock is a call into the C++ library, whose code would be paged in for it).
std::int64_t monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void wake() {
    if (gWakePipe[1] >= 0) {
        const char b = 0;
        [[maybe_unused]] const ssize_t n = write(gWakePipe[1], &b, 1);
    }
}

void onEndSignal(int sig) {
    const int saved = errno;
    requestEnd(sig == SIGINT ? kExitInterrupt : sig == SIGHUP ? kExitHangup : kExitTerminate);
    gSignalled = 1;
    wake();
    errno = saved;
}

void onResize(int) {
    const int saved = errno;
    gResized = 1;
    wake();
    errno = saved;
}

void ensureWakePipe() {
    if (gWakePipe[0] < 0 && pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        gWakePipe[0] = gWakePipe[1] = -1;
    }
}

void drainWakePipe() {
    if (gWakePipe[0] < 0) return;
    char buf[64];
    while (read(gWakePipe[0], buf, sizeof buf) > 0) {
    }
}

void handle(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a signal wakes a blocking wait
    sigaction(sig, &sa, nullptr);
}

// The colour pair for a PC foreground and background, made on first use.
short pairFor(int fg, int bg) {
    const int key = fg * 16 + bg;
    const std::size_t slot = static_cast<std::size_t>(key);
    if (gTerm.pairs[slot] != 0) return gTerm.pairs[slot];
    if (gTerm.nextPair >= COLOR_PAIRS) return 0;
    const short pair = gTerm.nextPair++;
    const short f = gTerm.colours == ColourMode::Sixteen
                        ? static_cast<short>(kAnsiOf[fg & 7] + (fg >= 8 ? 8 : 0))
                        : kAnsiOf[fg & 7];
    const short b = gTerm.colours == ColourMode::Sixteen
                        ? static_cast<short>(kAnsiOf[bg & 7] + (bg >= 8 ? 8 : 0))
                        : kAnsiOf[bg & 7];
    init_pair(pair, f, b);
    gTerm.pairs[slot] = pair;
    return pair;
}

// Attributes and pair for a cell's colours.
void cellStyle(const Cell& cell, attr_t& attrs, short& pair) {
    const int fg = cell.fg & 15;
    const int bg = cell.bg & 15;
    attrs = A_NORMAL;
    pair = 0;
    switch (gTerm.colours) {
        case ColourMode::Sixteen:
            pair = pairFor(fg, bg);
            break;
        case ColourMode::Eight:
            pair = pairFor(fg & 7, bg & 7);
            if (fg >= 8) attrs |= A_BOLD;
            break;
        case ColourMode::None:
            if ((bg & 7) > 1) attrs |= A_REVERSE;
            if (fg >= 8) attrs |= A_BOLD;
            break;
    }
}

// The complex character of one cell: its code page 437 glyph in its colours.
cchar_t cellChar(const Cell& cell) {
    attr_t attrs = A_NORMAL;
    short pair = 0;
    cellStyle(cell, attrs, pair);
    wchar_t wc[2] = {L' ', L'\0'};
    const char32_t cp = cp437::toUnicode(cell.ch);
    if (cp < 0x7F) {
        wc[0] = static_cast<wchar_t>(cp);
    } else {
        wc[0] = gTerm.utf8 ? static_cast<wchar_t>(cp) : L'?';
    }
    cchar_t cc;
    setcchar(&cc, wc, attrs, pair, nullptr);
    return cc;
}

// Draws one row of the model run by run: a screen is mostly runs of equal
// cells (blanks), each converted and laid down at once.
void drawRow(int y, const std::array<Cell, kCols>& cells) {
    for (std::size_t c = 0; c < cells.size();) {
        std::size_t end = c + 1;
        while (end < cells.size() && cells[end] == cells[c]) ++end;
        const cchar_t cc = cellChar(cells[c]);
        mvhline_set(y, static_cast<int>(c), &cc, static_cast<int>(end - c));
        c = end;
    }
}

// Sends what changed to the terminal. A screen that has never been through
// endwin is taken for a low-level terminfo user's, and ncurses then flushes
// its output after every cursor movement: a frame goes out as some sixty
// small writes. The first send therefore comes back from an endwin (the
// terminal is in its own modes only between the two calls), and a frame is
// one write from then on.
void sendScreen() {
    if (!gTerm.resumed) {
        gTerm.resumed = true;
        endwin();
    }
    refresh();
}

void drawSmallNotice() {
    erase();
    int y = 0;
    for (const std::string& line : smallWindowLines(COLS, LINES))
        mvaddnstr(y++, 0, line.data(), static_cast<int>(line.size()));
    curs_set(0);
    sendScreen();
}

void drawModel(const Screen& s) {
    if (LINES < kRows || COLS < kCols) {
        gTerm.tooSmall = true;
        drawSmallNotice();
        return;
    }
    if (gTerm.tooSmall) {
        gTerm.tooSmall = false;
        clearok(curscr, TRUE);
    }
    // Every cell of the model's 25 rows is written; only a larger window has
    // cells outside them to blank.
    if (LINES > kRows || COLS > kCols) erase();
    for (int r = 0; r < kRows; ++r) drawRow(r, s.cells[static_cast<std::size_t>(r)]);
    const int row = s.row < 1 ? 1 : s.row > kRows ? kRows : s.row;
    const int col = s.col < 1 ? 1 : s.col > kCols ? kCols : s.col;
    curs_set(1);
    move(row - 1, col - 1);
    sendScreen();
}

void presentModel(const Screen& s) {
    if (!gTerm.started) return;
    if (gTerm.bellPending) {
        gTerm.bellPending = false;
        ::beep();
    }
    gTerm.last = s;
    gTerm.havePresented = true;
    drawModel(s);
}

enum class Input { AllRead, MoreWaiting, Gone };

// Puts decoded keys on the console's queue; while the window is too small
// they are dropped, all but Ctrl-C, which ends the program as always.
void queueKeys(const std::vector<Key>& decoded, std::deque<Key>& keys) {
    for (const Key k : decoded) {
        if (!gTerm.tooSmall || k.code == kKeyCtrlC) keys.push_back(k);
    }
}

// Reads and decodes what the terminal has waiting, without blocking, onto
// the console's queue: all of it, unless the queue fills first. Gone when
// the terminal has gone (the end is then requested). A Ctrl-C among the keys
// ends the program as soon as the console sees it arrive, ahead of every key
// still queued.
Input readWaiting(std::deque<Key>& keys) {
    for (;;) {
        if (keys.size() >= kMaxQueued) return Input::MoreWaiting;
        pollfd fd = {gTerm.inFd, POLLIN, 0};
        const int ready = poll(&fd, 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(fd.revents & (POLLIN | POLLHUP | POLLERR))) return Input::AllRead;
        char buf[kReadBytes];
        const ssize_t n = read(gTerm.inFd, buf, sizeof buf);
        if (n > 0) {
            queueKeys(feedBytes(gTerm.decoder, std::string_view(buf, static_cast<std::size_t>(n)),
                                monotonicMs()),
                      keys);
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            requestEnd(kExitHangup);
            return Input::Gone;
        }
    }
}

// Takes a pending window-size change: the new size, then a full redraw. A
// window that grows out of the notice first has the keys typed while the
// notice stood dropped (read, when they are still waiting), so that nothing
// the user could not see the screen for runs.
void takeResize(std::deque<Key>& keys) {
    if (!gResized) return;
    gResized = 0;
    struct winsize ws {};
    if (ioctl(gTerm.outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        resizeterm(ws.ws_row, ws.ws_col);
    }
    if (gTerm.tooSmall && LINES >= kRows && COLS >= kCols) {
        readWaiting(keys);
        gTerm.decoder.pending.clear();
    }
    clearok(curscr, TRUE);
    if (gTerm.havePresented) {
        drawModel(gTerm.last);
    } else {
        sendScreen();
    }
}

// Keys arriving within timeoutMs, appended to the console's queue (negative:
// no limit, but still returns every kWakeMs so that the caller can take a
// requested end). True when any arrived.
bool waitKeys(int timeoutMs, std::deque<Key>& keys) {
    const std::int64_t start = monotonicMs();
    const std::size_t before = keys.size();
    for (bool first = true;; first = false) {
        takeResize(keys);
        const Input input = readWaiting(keys);
        if (input == Input::Gone) return keys.size() > before;
        // Only with nothing more waiting may an unfinished sequence expire.
        if (input == Input::AllRead) queueKeys(expire(gTerm.decoder, monotonicMs()), keys);
        if (keys.size() > before) return true;
        if (gSignalled) {
            gSignalled = 0;
            return false;
        }
        const std::int64_t now = monotonicMs();
        const std::int64_t limit = timeoutMs >= 0 ? timeoutMs : kWakeMs;
        const std::int64_t left = start + limit - now;
        if (!first && left <= 0) return false;
        int wait = static_cast<int>(left < 0 ? 0 : left);
        const int expiry = msUntilExpiry(gTerm.decoder, now);
        if (expiry >= 0 && expiry < wait) wait = expiry;

        pollfd fds[2] = {{gTerm.inFd, POLLIN, 0}, {gWakePipe[0], POLLIN, 0}};
        const int ready = poll(fds, gWakePipe[0] >= 0 ? 2 : 1, wait);
        if (ready < 0 && errno != EINTR) {
            requestEnd(kExitHangup);
            return false;
        }
        if (ready > 0 && gWakePipe[0] >= 0 && (fds[1].revents & POLLIN)) drainWakePipe();
    }
}

void ringBell() {
    gTerm.bellPending = gTerm.started;
}

// Waits for seconds without taking keys; a signal to end cuts it short.
void quietWait(double seconds) {
    const std::int64_t end = monotonicMs() + static_cast<std::int64_t>(seconds * 1000.0 + 0.5);
    for (;;) {
        if (gSignalled) return;
        const std::int64_t left = end - monotonicMs();
        if (left <= 0) return;
        pollfd fd = {gWakePipe[0], POLLIN, 0};
        poll(&fd, gWakePipe[0] >= 0 ? 1 : 0, static_cast<int>(left));
    }
}

void playNotes(const std::vector<Note>& notes) {
    const std::int64_t start = monotonicMs();
    if (playSamples(synthesise(notes, kSampleRate), kSampleRate, settings().audioDevice)) return;
    // No sound: one bell, and the menu still waits the tune's length, no longer.
    if (gTerm.started) ::beep();
    quietWait(tuneSeconds(notes) - static_cast<double>(monotonicMs() - start) / 1000.0);
}

void closeFiles() {
    if (gTerm.inFile != nullptr) std::fclose(gTerm.inFile);
    if (gTerm.outFile != nullptr) std::fclose(gTerm.outFile);
    gTerm.inFile = nullptr;
    gTerm.outFile = nullptr;
}

// True when the loaded terminal entry has the string capability (one of
// term.h's capability variables), and it is not empty.
bool hasString(const char* value) {
    return value != nullptr && value != reinterpret_cast<const char*>(-1) && *value != '\0';
}

// An uncaught exception still gives the terminal back before the report.
[[noreturn]] void onTerminate() {
    stop();
    if (gPreviousTerminate != nullptr) gPreviousTerminate();
    std::abort();
}

// The terminal's own strings for the named keys, read from the loaded entry
// (term.h's capability variables: no search by name).
std::vector<std::pair<std::string, int>> terminfoKeys() {
    const std::pair<const char*, int> caps[] = {
        {key_up, KeyUp},     {key_down, KeyDown}, {key_left, KeyLeft},    {key_right, KeyRight},
        {key_home, KeyHome}, {key_end, KeyEnd},   {key_ppage, KeyPageUp}, {key_npage, KeyPageDown},
        {key_ic, KeyInsert}, {key_dc, KeyDelete}, {key_f1, KeyF1},        {key_f2, KeyF2},
        {key_f3, KeyF3},     {key_f4, KeyF4},     {key_f5, KeyF5},        {key_f6, KeyF6},
        {key_f7, KeyF7},     {key_f8, KeyF8},     {key_f9, KeyF9},        {key_f10, KeyF10},
        {key_f11, KeyF11},   {key_f12, KeyF12},   {key_enter, kKeyEnter},
    };
    std::vector<std::pair<std::string, int>> out;
    for (const auto& [value, key] : caps) {
        if (hasString(value)) out.emplace_back(value, key);
    }
    return out;
}

}  // namespace

std::vector<std::string> smallWindowLines(int cols, int rows) {
    const std::string notice = "This window is " + std::to_string(cols) + "x" +
                               std::to_string(rows) +
                               ". Please make it at least 80 columns by 25 rows.";
    std::vector<std::string> out;
    for (const std::string_view line :
         wrapAtBlanks(notice, static_cast<std::size_t>(cols > 0 ? cols : 1))) {
        if (static_cast<int>(out.size()) >= rows) break;
        out.emplace_back(line);
    }
    return out;
}

namespace {

// A new terminal state, made in a frame of its own: the state holds the
// screen model (6 KB), which made in startOn's frame would stay on the stack
// beneath newterm's own large frame.
[[gnu::noinline]] void resetState() {
    gTerm = TerminalState{};
}

}  // namespace

Result<Backend> start() {
    return startOn(STDIN_FILENO, STDOUT_FILENO, nullptr);
}

Result<Backend> startOn(int inFd, int outFd, const char* type) {
    if (gTerm.started) stop();
    if (!isatty(inFd) || !isatty(outFd)) {
        return Failure{ENOTTY, "this program needs a terminal to run in"};
    }
    const char* name = type != nullptr ? type : std::getenv("TERM");
    if (name == nullptr || *name == '\0') {
        return Failure::because(
            "cannot use the terminal: TERM is not set (it names the terminal's type, "
            "such as xterm-256color)");
    }
    // Only the character encoding comes from the user's locale: the program's
    // texts are English and its numbers and orders its own, so the C
    // library's messages (the reasons a file could not be saved) stay in
    // English beside them.
    std::setlocale(LC_CTYPE, "");
    resetState();
    gTerm.inFd = inFd;
    gTerm.outFd = outFd;
    const char* codeset = nl_langinfo(CODESET);
    gTerm.utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
    ensureWakePipe();
    handle(SIGWINCH, onResize);  // before ncurses, so that it keeps its own off

    std::FILE* in = inFd == STDIN_FILENO ? stdin : fdopen(dup(inFd), "r");
    std::FILE* out = outFd == STDOUT_FILENO ? stdout : fdopen(dup(outFd), "w");
    if (in != stdin) gTerm.inFile = in;
    if (out != stdout) gTerm.outFile = out;
    const std::string refused = std::string("cannot use the terminal type \"") + name + "\"";
    if (in != nullptr && out != nullptr) gTerm.term = newterm(name, out, in);
    if (gTerm.term == nullptr) {
        // Mostly a type without a terminfo entry here: ncurses-term holds the
        // less common ones, some terminals have a package of their own. (Asking
        // ncurses why would leave it holding memory it never frees.)
        closeFiles();
        return Failure::because(refused +
                                ": this system has no description of it (install the ncurses-term "
                                "package or the terminal's own terminfo package, or set TERM to a "
                                "type this system knows, such as xterm-256color)");
    }
    set_term(gTerm.term);
    // Every screen is drawn by clearing it and writing at fixed places.
    if (!hasString(cursor_address) || !hasString(clear_screen)) {
        endwin();
        delscreen(gTerm.term);
        gTerm.term = nullptr;
        closeFiles();
        return Failure::because(refused + ": it cannot address the cursor or clear the screen");
    }
    gTerm.started = true;
    if (gPreviousTerminate == nullptr) gPreviousTerminate = std::set_terminate(onTerminate);
    raw();
    noecho();
    nonl();
    keypad(stdscr, FALSE);
    meta(stdscr, TRUE);
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    // No checking for typed keys part way through drawing: the model is only
    // presented when no key is waiting, so the check would only cut a frame
    // short (and costs a poll every few lines).
    typeahead(-1);
    // NO_COLOR asks for the screens a terminal without colour gets.
    if (settings().colour && has_colors() && start_color() == OK) {
        gTerm.colours = COLORS >= 16 ? ColourMode::Sixteen : ColourMode::Eight;
    } else {
        gTerm.colours = ColourMode::None;
    }
    initDecoder(gTerm.decoder, terminfoKeys());
    gTerm.decoder.utf8 = gTerm.utf8;

    Backend b;
    b.waitKeys = waitKeys;
    b.nowMs = monotonicMs;
    b.present = presentModel;
    b.beep = ringBell;
    b.playNotes = playNotes;
    return b;
}

void stop() {
    if (!gTerm.started) return;
    gTerm.started = false;
    curs_set(1);
    endwin();
    std::fflush(gTerm.outFile != nullptr ? gTerm.outFile : stdout);
    if (gTerm.outFile != nullptr || gTerm.inFile != nullptr) {
        delscreen(gTerm.term);
        gTerm.term = nullptr;
        closeFiles();
    }
}

void installSignalHandlers() {
    ensureWakePipe();
    handle(SIGINT, onEndSignal);
    handle(SIGTERM, onEndSignal);
    handle(SIGHUP, onEndSignal);
}

}  // namespace korvanel::terminal
