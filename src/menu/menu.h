/*
 * Start-up, the main menu loop with its dispatch table, and quitting.
 */
#pragma once

#include <string>

namespace korvanel {

// Runs the program through its restarts until it ends; gives the exit status.
// The console backend must be installed first.
int runProgram(std::string* message);

[[noreturn]] void startUp();
void menuPass();
[[noreturn]] void quitProgram();

}  // namespace korvanel
