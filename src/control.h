/*
 * The two ways control leaves whatever routine is running: a restart of the
 * program (everything held is dropped and start-up runs again, after an
 * optional notice) and the end of the program (with its exit status and a
 * message). Both are thrown and unwind to the one catch site in runProgram,
 * which ends the report channel, discards the session and then starts up
 * again or returns the status. Every layer may throw them; only the menu
 * catches them and draws the notice.
 */
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace korvanel {

// A text shown alone on a cleared screen before the next start-up, at a
// screen row and column.
struct Notice {
    std::string text;
    int row = 1;
    int col = 1;
};

// Thrown by restartProgram.
struct RestartRequest {
    std::optional<Notice> notice;
};

// Thrown to end the program; status is the exit status. A message, when
// given, is printed once the terminal has been restored.
struct ProgramEnd {
    int status = 0;
    std::string message;
};

// Exit statuses for the ways the program ends other than quitting.
constexpr int kExitInterrupt = 130;  // Ctrl-C / SIGINT
constexpr int kExitHangup = 129;     // SIGHUP
constexpr int kExitTerminate = 143;  // SIGTERM
constexpr int kExitFailure = 1;      // a file the program cannot work with

// Abandons every running routine: runProgram's loop ends the report channel,
// discards the session and starts up again (showing the notice first).
[[noreturn]] inline void restartProgram(std::optional<Notice> notice = std::nullopt) {
    throw RestartRequest{std::move(notice)};
}

}  // namespace korvanel
