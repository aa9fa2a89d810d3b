/*
 * The command line: without a command the program runs in the terminal; the
 * options --help and --version are answered without a terminal and without
 * opening the catalogue, and the commands export, import, history, undo and
 * restore without a terminal. -f FILE (--file=FILE) names the catalogue for
 * the program and every command. A command line that is not understood gets
 * one line saying why, then the usage.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commands/finding_options.h"

namespace korvanel::cli {

enum class Action {
    RunProgram,
    Help,
    Version,
    Export,
    Import,
    History,
    Undo,
    Restore,
    Wrong,
    // search, list, sort, duplicates, stats: their options in `finding`
    Finding,
};

struct Request {
    Action action = Action::RunProgram;
    std::string file;        // export ("-" for standard output) and import
    std::string problem;     // Wrong: what was wrong, one line
    std::string catalogue;   // -f/--file; empty when not given
    bool replace = false;    // import --replace
    bool bom = false;        // export --bom
    int version = 0;         // restore N; undo is version 1
    FindingCommand finding;  // Finding: the command and its options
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
