/*
 * A scripted terminal for in-process tests: the program's own 25x80 screen
 * model read cell by cell, a queue of keys, and a fake clock, so that pauses,
 * the chime and the page pause run instantly.
 *
 * Keys are scripted with the fake time at which they arrive (0: at once,
 * typed ahead), or to arrive when the program next waits, having drawn its
 * screen (kWhenShown), and handed to the console's key queue as they come
 * due. When the program waits for a key and none is left, the run stops with
 * ScriptExhausted, leaving the screen for the test to read. The program
 * fuzzer drives the program through this terminal too.
 */
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "menu/session.h"

namespace korvanel::testing {

struct ScriptExhausted {};

// The arrival time of a key pressed once the program shows its screen and
// waits: a program that only looks for keys already waiting does not get it.
constexpr std::int64_t kWhenShown = -1;

struct ScriptedTerminal {
    std::int64_t clock = 0;
    std::deque<std::pair<std::int64_t, Key>> keys;
    std::vector<std::vector<Note>> tunes;  // every chime played
    int beeps = 0;
    int presents = 0;
    // Called whenever the program waits for a key without a time limit, with
    // the screen as it then stands (e.g. to keep a picture of each page).
    std::function<void()> beforeKeyWait;
    // Called at every wait, timed or not, and every chime.
    std::function<void()> onLook;
    // With no key left, a run stops (ScriptExhausted) once the fake clock has
    // gone this far past the last key; negative: only at an untimed wait.
    std::int64_t idleLimitMs = -1;
    std::int64_t lastKeyAt = 0;
    // Called whenever the program shows its screen on the terminal, with the
    // screen model as it is shown.
    std::function<void()> onPresent;
};

// Resets the screen model and the session, and installs a fresh
// scripted backend. Returns it for the test to script and inspect.
ScriptedTerminal& installScriptedTerminal();
ScriptedTerminal& scripted();

// Discards the test's session and makes a fresh one current, as a
// start-up finds it (routines run outside runProgram use this one).
void resetState();
// A copy of the bytes in the current table's store, to put in a slot.
Text storedText(std::string_view bytes);

// Queues keys arriving at once (or at fake time atMs, or kWhenShown).
void pressKey(int code, std::int64_t atMs = 0);
void typeText(std::string_view text);
void typeLine(std::string_view text);  // the text, then Enter

// Runs the whole program until it ends (its exit status, and its message
// when asked) or the keys run out (-1).
int runScripted(std::string* message = nullptr);
// Runs one routine until it returns (true) or the keys run out (false).
// RestartRequest and ProgramEnd propagate to the caller.
template <typename F>
bool runUntilIdle(F&& routine) {
    try {
        routine();
        return true;
    } catch (const ScriptExhausted&) {
        return false;
    }
}

std::string screenRow(int row);  // the 80 bytes of a row
std::string screenText(int row, int col, int length);
Cell screenCell(int row, int col);
std::string screenDump();  // all rows, for failure messages

// A fresh empty directory made the current one for the object's lifetime,
// under parent (the system's temporary directory unless given).
struct TempDir {
    TempDir() : TempDir(std::filesystem::temp_directory_path()) {}
    explicit TempDir(const std::filesystem::path& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path path;
    std::filesystem::path previous;
};

// Runs fn in a child process without root's power over permissions (as the
// user nobody when the tests run as root); gives its exit status.
template <typename F>
int runUnprivileged(F&& fn) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
        _exit(fn());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

std::string readFileBytes(const std::filesystem::path& p);
void writeFileBytes(const std::filesystem::path& p, std::string_view bytes);
// The names in a folder, sorted, leaving out except when it is given.
std::vector<std::string> namesIn(const std::filesystem::path& dir, std::string_view except = {});

}  // namespace korvanel::testing
