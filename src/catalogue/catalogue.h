/*
 * The catalogue file "videos.dat" and loading it into the table.
 *
 * File format: a sentinel line, then one record line per entry in fixed
 * columns: volume 1-3 (right-justified), type code 4-5, rating digit 6,
 * title from 7. Lines end with CR LF when written.
 *
 * Reading rules: data ends at the physical end or the first Ctrl-Z; a CR, an
 * LF, or a CR followed by an LF ends a line, so no line holds either; NUL
 * bytes are dropped; a last line without a line end is read in full. The
 * first line is the sentinel line, whatever it holds, unless it is an entry's
 * record line (a volume whose number is not 0, a two-character type code, a
 * rating digit): then slot 0 gets the sentinel line and that line is entry
 * 1, so the next save writes the sentinel line before it. At most 751 lines
 * (the sentinel line included) go into the table; the bytes after them are
 * kept (tailBytes) for the next save.
 *
 * Entries are added in one place, appendEntry, which stores the line in slot
 * lineCount and counts it at once, so the entries are always the slots 1 to
 * lineCount-1 and a save writes exactly those.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "catalogue/fileops.h"
#include "failure.h"
#include "state.h"

namespace korvanel {

// Reads "videos.dat" into the (empty) table and derives its columns. When the
// file is missing it is created holding the sentinel line (or restored from a
// backup a cut-off save left). Any other failure is given back with a message
// naming the file and the reason, and the table is left empty.
Status loadCatalogue();
// The same, for a command that only reads: a missing file is a failure, and
// nothing is created or restored.
Status loadExistingCatalogue();
// Makes the catalogue at paths, holding the sentinel line alone.
Status createMissingCatalogue(const CataloguePaths& paths);
// Fills the table from a file's bytes, which become its load buffer: lines,
// lineCount, tailBytes and the derived columns.
void loadFromBytes(std::string bytes);

// Stores a record line as the entry after the last one and counts it; a
// table with no sentinel line (an empty file) gets it first, so the entry is
// never taken for it. A failure, with nothing stored, when the table is full.
Status appendEntry(std::string_view line);

}  // namespace korvanel
