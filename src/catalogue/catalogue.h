/*
 * The catalogue file "videos.dat" and loading it into a table.
 *
 * File format: a sentinel line, then one record line per entry in fixed
 * columns: volume 1-3 (right-justified), type code 4-5, rating digit 6,
 * title from 7. Lines end with CR LF when written. How the bytes are read
 * into the table is in table.h.
 */
#pragma once

#include "catalogue/fileops.h"
#include "catalogue/table.h"
#include "failure.h"

namespace korvanel {

// Reads "videos.dat" into the (empty) table and derives its columns. When the
// file is missing it is created holding the sentinel line (or restored from a
// backup a cut-off save left). Any other failure is given back with a message
// naming the file and the reason, and the table is left empty.
Status loadCatalogue(Table& table);
// The same, for a command that only reads: a missing file is a failure, and
// nothing is created or restored.
Status loadExistingCatalogue(Table& table);
// Makes the catalogue at paths, holding the sentinel line alone.
Status createMissingCatalogue(const CataloguePaths& paths);

}  // namespace korvanel
