/*
 * The command line: without a command the program runs in the terminal; the
 * options --help and --version are answered without a terminal and without
 * opening the catalogue, and the commands export, import, history, undo,
 * restore, search, list, sort, duplicates and stats without a terminal. -f FILE (--file=FILE) names
 * the catalogue for the program and every command.
 *
 * A parse gives one request: what to do, with the options of that command
 * alone, and the catalogue named. A command line that is not understood is a
 * usage error, told in one line and a pointer to --help (exit status 2).
 */
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "commands/finding_options.h"

namespace korvanel::cli {

// No command: the catalogue in the terminal.
struct RunProgram {
    bool operator==(const RunProgram&) const = default;
};
// --help, and --version: answered whatever else the line holds.
struct ShowHelp {
    bool operator==(const ShowHelp&) const = default;
};
struct ShowVersion {
    bool operator==(const ShowVersion&) const = default;
};
// A command line that is not understood: what was wrong, one line.
struct UsageError {
    std::string problem;
    bool operator==(const UsageError&) const = default;
};

// export [--bom] [FILE]
struct ExportOptions {
    std::string file = "-";      // "-": standard output
    bool byteOrderMark = false;  // --bom
    bool operator==(const ExportOptions&) const = default;
};
// import [--replace] FILE
struct ImportOptions {
    std::string file;      // "-": standard input
    bool replace = false;  // --replace
    bool operator==(const ImportOptions&) const = default;
};
// history
struct HistoryOptions {
    bool operator==(const HistoryOptions&) const = default;
};
// restore N, and undo (restore 1): the version as typed, its digits
// without leading zeros, so that a number of any size can be named back.
struct RestoreOptions {
    std::string version = "1";
    bool operator==(const RestoreOptions&) const = default;
};

using Command =
    std::variant<RunProgram, ShowHelp, ShowVersion, UsageError, ExportOptions, ImportOptions,
                 HistoryOptions, RestoreOptions,
                 // The finding commands (commands/finding_options.h).
                 SearchOptions, ListOptions, SortOptions, DuplicatesOptions, StatsOptions>;

struct Request {
    Command command;
    std::string catalogue;  // -f/--file; empty when not given
    bool operator==(const Request&) const = default;
};

// Reads the arguments that follow the program's name.
Request parse(const std::vector<std::string>& args);

// The usage text, ending in a line end.
std::string_view usage();
// "korvanel" and the version, then the copyright and the licence, each line
// ending in a line end.
std::string_view versionText();
// What a usage error writes on standard error: the problem (in its visible
// form: it may quote what was typed), then where the usage is found.
std::string usageErrorText(const UsageError& error);

// Exit status of a command line that is not understood.
constexpr int kExitUsage = 2;

}  // namespace korvanel::cli
