/*
 * The history of versions from the command line: listing the versions kept,
 * and putting one back (undo is version 1, the catalogue as it was before
 * the last save). Putting one back is a save like any other, through the
 * lock and the safe save, so the catalogue it replaces is kept in its turn
 * and a second undo gives back what the first one took away.
 */
#pragma once

#include "commands/command_line.h"

namespace korvanel {

// Prints the versions kept, newest first; the process's exit status.
int historyCommand(const cli::HistoryOptions& options);

// Puts the version asked for back as the catalogue; the process's exit
// status, which says whether the catalogue changed as asked.
int restoreCommand(const cli::RestoreOptions& options);

}  // namespace korvanel
