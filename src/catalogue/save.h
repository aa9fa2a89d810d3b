/*
 * Saving the catalogue.
 *
 * A save never leaves a moment without a complete catalogue on disk: the new
 * file is written beside the old one, flushed, and renamed over it, while the
 * old one is kept as "viddat.bak" until the new one is in place. When any
 * step fails, "videos.dat" stays as it was and the user is told.
 */
#pragma once

#include <string>
#include <string_view>

#include "catalogue/table.h"

namespace korvanel {

// What became of a save.
enum class SaveOutcome {
    Saved,
    // videos.dat is no longer the file the last load read: another program
    // replaced or changed it, and nothing was saved.
    ChangedOnDisk,
    // A step failed; the reason says what is on disk.
    Failed,
};

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::Saved;
    // For a save that did not happen, the message the interactive save shows.
    std::string reason;
};

// The safe save of bytes as the new catalogue, without the screen: refused
// when videos.dat is no longer the file the table's last load read (or its
// last save wrote); a save that succeeds becomes the one it compares with.
// madeBy, what asked for the save ("add", "import --replace", "restore 3"),
// goes with the version of the file it replaces.
SaveResult writeCatalogue(Table& table, const std::string& bytes, std::string_view madeBy = {});

// Writes the catalogue file from the table (its catalogueBytes). On failure the message
// "Could not save videos.dat: <reason>. Nothing was changed." is shown for
// 3 seconds and false is returned; the caller restarts either way.
bool saveCatalogue(Table& table, std::string_view madeBy = {});

}  // namespace korvanel
