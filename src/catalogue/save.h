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

#include "catalogue/table.h"
#include "failure.h"

namespace korvanel {

// The error of a save refused because videos.dat is no longer the file the
// last load read (another program replaced or changed it, and nothing was
// saved): a code of the program's own, below every errno.
inline constexpr int kChangedOnDisk = -1;

// The safe save of bytes as the new catalogue, without the screen: refused
// (kChangedOnDisk) when videos.dat is no longer the file the table's last
// load read (or its last save wrote); a save that succeeds becomes the one it
// compares with. A failure's message is the one the interactive save shows,
// and says what is on disk.
Status writeCatalogue(Table& table, const std::string& bytes);
// True for a save refused because the catalogue changed on disk.
bool changedOnDisk(const Status& saved);

// Writes the catalogue file from the table (its catalogueBytes). On failure the message
// "Could not save videos.dat: <reason>. Nothing was changed." is shown for
// 3 seconds and given back; the caller restarts either way.
Status saveCatalogue(Table& table);
// The same, except that a save refused because the catalogue changed on disk
// shows nothing: for a caller that reads the file again and makes its change
// once more.
Status saveCatalogueUnlessChanged(Table& table);

}  // namespace korvanel
