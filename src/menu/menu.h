/*
 * Start-up, the main menu loop with its dispatch table, and quitting.
 */
#pragma once

#include <string>

namespace korvanel {

// Hot (as all a start-up runs is marked): the compiler keeps hot code together,
// so that a start-up maps fewer pages of the program.
// Runs the program through its restarts until it ends; gives the exit status.
// The console backend must be installed first.
[[gnu::hot]] int runProgram(std::string* message);

[[gnu::hot, noreturn]] void startUp();
[[gnu::hot]] void menuPass();
[[noreturn]] void quitProgram();

}  // namespace korvanel
