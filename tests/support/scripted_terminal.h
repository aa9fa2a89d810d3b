/*
 * A scripted terminal for in-process tests: the program's own 25x80 screen
 * model read cell by cell, a queue of keys, and a fake clock, so that pauses,
 * the chime and the page pause run instantly.
 *
 * Keys are queued with the fake time at which they arrive (0: at once).
 * When the program waits for a key and none is left, the run stops with
 * ScriptExhausted, leaving the screen for the test to read.
 */
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "state.h"

namespace korvanel::testing {

struct ScriptExhausted {};

struct ScriptedTerminal {
    std::int64_t clock = 0;
    std::deque<std::pair<std::int64_t, Key>> keys;
    std::vector<std::vector<Note>> tunes;  // every chime played
    int beeps = 0;
    int presents = 0;
    // Called whenever the program waits for a key without a time limit, with
    // the screen as it then stands (e.g. to keep a picture of each page).
    std::function<void()> beforeKeyWait;
};

// Resets the screen model and all program state, and installs a fresh
// scripted backend. Returns it for the test to script and inspect.
ScriptedTerminal& installScriptedTerminal();
ScriptedTerminal& scripted();

// Discards the test's program state and makes a fresh one current, as a
// start-up finds it (routines run outside runProgram use this one).
void resetState();
// A copy of the bytes in the current state's store, to put in a slot.
Text storedText(std::string_view bytes);

// Queues keys arriving at once (or at fake time atMs).
void pressKey(int code, std::int64_t atMs = 0);
void typeText(std::string_view text);
void typeLine(std::string_view text);  // the text, then Enter

// Runs the whole program until it ends (its exit status) or the keys run
// out (-1).
int runScripted();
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

std::string readFileBytes(const std::filesystem::path& p);
void writeFileBytes(const std::filesystem::path& p, std::string_view bytes);

}  // namespace korvanel::testing
