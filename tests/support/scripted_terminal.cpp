/*
 * The scripted terminal backend and test helpers (see scripted_terminal.h).
 */
#include "support/scripted_terminal.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "console/chime.h"
#include "menu/menu.h"

namespace korvanel::testing {

namespace {
// The backend's callbacks reach the script through this pointer; it is null until
// installScriptedTerminal runs.
ScriptedTerminal* gTerm = nullptr;
// A wait with no key left: the clock runs on, and a run with an idle limit
// stops once it has passed it (a limited empty wait takes at least 1 ms, so
// a loop of polls reaches it too).
void idle(ScriptedTerminal& t, int timeoutMs) {
    if (t.idleLimitMs < 0) {
        t.clock += timeoutMs;
        return;
    }
    t.clock += timeoutMs > 0 ? timeoutMs : 1;
    // With a limit of 100 and the last key at 500, a clock of 600 goes on and 601 throws.
    if (t.clock - t.lastKeyAt > t.idleLimitMs) throw ScriptExhausted{};
}

// The session the tests' routines run on, outside runProgram.
std::optional<SessionScope> gTestSession;

// The keys due within timeoutMs: one at a time, as a typist's arrive.
bool waitKeys(int timeoutMs, std::deque<Key>& queue) {
    ScriptedTerminal& t = *gTerm;
    // The hooks run before the queue is examined, so keys they add can satisfy this same wait.
    if (t.onLook) t.onLook();
    if (timeoutMs < 0 && t.beforeKeyWait) t.beforeKeyWait();
    if (t.keys.empty()) {
        // A wait without limit could never end here, so the exception unwinds to runScripted.
        if (timeoutMs < 0) throw ScriptExhausted{};
        idle(t, timeoutMs);
        return false;
    }
    const auto [due, key] = t.keys.front();
    // Such a key has no due time: a poll with timeout 0 leaves it queued, while any other wait
    // takes it without moving the clock.
    if (due == kWhenShown) {
        if (timeoutMs == 0) return false;
        t.keys.pop_front();
        t.lastKeyAt = t.clock;
        queue.push_back(key);
        return true;
    }
    // At clock 1000 with a timeout of 50, a key due at 1040 is delivered and sets the clock to
    // 1040; one due at 1060 stays queued and the clock becomes 1050.
    if (timeoutMs < 0 || due <= t.clock + timeoutMs) {
        if (due > t.clock) t.clock = due;
        t.keys.pop_front();
        t.lastKeyAt = t.clock;
        queue.push_back(key);
        return true;
    }
    t.clock += timeoutMs;
    return false;
}
}  // namespace

ScriptedTerminal& installScriptedTerminal() {
    static ScriptedTerminal term;
    // The object is reused, so assigning a fresh one drops the keys, hooks and counts of an
    // earlier test.
    term = ScriptedTerminal{};
    gTerm = &term;
    theScreen() = Screen{};
    resetState();
    Backend b;
    b.waitKeys = waitKeys;
    b.nowMs = [] { return gTerm->clock; };
    b.present = [](const Screen&) {
        ++gTerm->presents;
        if (gTerm->onPresent) gTerm->onPresent();
    };
    b.beep = [] { ++gTerm->beeps; };
    b.playNotes = [](const std::vector<Note>& notes) {
        if (gTerm->onLook) gTerm->onLook();
        gTerm->tunes.push_back(notes);
        // A tune takes its length on the scripted clock, rounded to the nearest millisecond:
        // 1.2346 s adds 1235.
        gTerm->clock += static_cast<std::int64_t>(tuneSeconds(notes) * 1000.0 + 0.5);
    };
    setBackend(std::move(b));
    return term;
}

void resetState() {
    // The old session ends before the new one begins, so the two never overlap.
    gTestSession.reset();
    gTestSession.emplace();
}

Text storedText(std::string_view bytes) {
    return session().table.stored.keep(bytes);
}

ScriptedTerminal& scripted() {
    if (gTerm == nullptr) throw std::logic_error("installScriptedTerminal first");
    return *gTerm;
}

void pressKey(int code, std::int64_t atMs) {
    // Keys are delivered in the order queued, not by time: one due early waits behind a later one
    // queued before it.
    scripted().keys.emplace_back(atMs, Key{code});
}

void typeText(std::string_view text) {
    // Without the cast, a byte such as 0x82 could become a negative code where char is signed.
    for (char c : text) pressKey(static_cast<unsigned char>(c));
}

void typeLine(std::string_view text) {
    typeText(text);
    pressKey(kKeyEnter);
}

int runScripted(std::string* message) {
    try {
        return runProgram(message);
    } catch (const ScriptExhausted&) {
        return -1;
    }
}

std::string screenRow(int row) {
    return screen::rowText(theScreen(), row);
}

std::string screenText(int row, int col, int length) {
    // Columns count from 1; a length past the row's end is cut short.
    return screenRow(row).substr(static_cast<std::size_t>(col - 1),
                                 static_cast<std::size_t>(length));
}

Cell screenCell(int row, int col) {
    return screen::cell(theScreen(), row, col);
}

std::string screenDump() {
    std::ostringstream out;
    for (int r = 1; r <= kRows; ++r)
        out << (r < 10 ? " " : "") << r << "|" << screenRow(r) << "|\n";
    return out.str();
}

TempDir::TempDir(const std::filesystem::path& parent) {
    previous = std::filesystem::current_path();
    std::string tmpl = (parent / "korvanel-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl then holds the real name.
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + tmpl);
    path = tmpl;
    // The working directory belongs to the whole process, so nested TempDirs must end in reverse
    // order.
    std::filesystem::current_path(path);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The folder is left before it is removed, and the error codes keep filesystem failures from
    // throwing out of the destructor.
    std::filesystem::current_path(previous, ec);
    std::filesystem::remove_all(path, ec);
}

std::string readFileBytes(const std::filesystem::path& p) {
    // A file that cannot be opened reads as an empty string, just like an empty file.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::filesystem::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> namesIn(const std::filesystem::path& dir, std::string_view except) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (except.empty() || name != except) out.push_back(std::move(name));
    }
    // Directory iteration has no specified order; sorting makes the result comparable.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace korvanel::testing
