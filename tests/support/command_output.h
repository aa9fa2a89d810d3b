/*
 * What in-process tests of the commands and the save read back: a command's
 * exit status and what it printed (a catalogue file spelt from its record
 * lines comes from catalogue_file.h), a message as the screen shows it, and
 * the commands called as the command line calls them.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "commands/export.h"
#include "commands/history.h"
#include "commands/import.h"
#include "support/catalogue_file.h"

namespace korvanel::testing {

// The commands as the command line asks for them, by file or number.
inline int importFile(const std::string& path) {
    return importCommand(cli::ImportOptions{path, false});
}
inline int replaceWithFile(const std::string& path) {
    return importCommand(cli::ImportOptions{path, true});
}
inline int exportFile(const std::string& path) {
    return exportCommand(cli::ExportOptions{path, false});
}
inline int exportFileWithMark(const std::string& path) {
    return exportCommand(cli::ExportOptions{path, true});
}
inline int listHistory() {
    return historyCommand(cli::HistoryOptions{});
}
inline int restoreVersion(const std::string& version) {
    return restoreCommand(cli::RestoreOptions{version});
}

struct CommandOutcome {
    int status = 0;
    std::string out;
    std::string err;
};

// Runs command (returning an exit status) with standard output and standard
// error captured.
template <typename F>
CommandOutcome capturedCommand(F&& command) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = std::forward<F>(command)();
    std::string out = ::testing::internal::GetCapturedStdout();
    return CommandOutcome{status, std::move(out), ::testing::internal::GetCapturedStderr()};
}

// The words shown from fromRow down to the first blank row, each row's text
// trimmed and the rows joined by a blank: a message however it is cut.
std::string shownWords(int fromRow);

}  // namespace korvanel::testing
