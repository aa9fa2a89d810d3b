/*
 * The history of versions from the command line: listing the versions kept,
 * and putting one back (undo is version 1, the catalogue as it was before
 * the last save). Putting one back is a save like any other, through the
 * lock and the safe save, so the catalogue it replaces is kept in its turn
 * and a second undo gives back what the first one took away.
 */
#pragma once

namespace korvanel {

// Prints the versions kept, newest first; returns the process's exit status.
int historyCommand();

// Puts version number (1 the newest) back as the catalogue; returns the
// process's exit status.
int restoreCommand(int number);

}  // namespace korvanel
