/*
 * The command line: with no arguments the program runs in the terminal; the
 * options --help and --version and the commands export and import are
 * answered without a terminal and without opening the catalogue. A command
 * line that is not understood gets one line saying why, then the usage.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvanel::cli {

enum class Action { RunProgram, Help, Version, Export, Import, Wrong };

struct Request {
    Action action = Action::RunProgram;
    std::string file;     // export ("-" for standard output) and import
    std::string problem;  // Wrong: what was wrong, one line
};

// Reads the arguments that follow the program's name.
Request parse(const std::vector<std::string>& args);

// The usage text, ending in a line end.
std::string_view usage();
// "korvanel" and the version, then the copyright and the licence, each line
// ending in a line end.
std::string_view versionText();

// Exit status of a command line that is not understood.
constexpr int kExitUsage = 2;

}  // namespace korvanel::cli
