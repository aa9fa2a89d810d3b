/*
 * The finding commands: search, list, duplicates and stats print what the
 * catalogue holds, sort orders its file. They need no terminal; what they
 * find goes to standard output, what went wrong to standard error.
 *
 * Rules kept here:
 *  - search, list, duplicates and stats only read: they take no lock and
 *    never create, restore or write a file (a save renames its new file
 *    into place, so a read finds the old catalogue or the new one, whole);
 *  - they see the entries as the next save writes them and the next start
 *    reads them, numbered as the menu numbers them then;
 *  - their output is in the locale's encoding (see finding/display.h), with
 *    no control character from a title written raw;
 *  - search exits 0 when an entry matched, 1 when none did, 2 on a usage
 *    error; the others 0 when done, 1 when the catalogue cannot be read or
 *    the output cannot be written;
 *  - sort is a save like option 7's: under the lock, through the safe save
 *    and the history, option 7's orders unless the articles are ignored
 *    (the articles come from KORVANEL_ARTICLES); the stored titles never
 *    change.
 */
#pragma once

#include "commands/finding_options.h"

namespace korvanel {

// Prints the entries that match every term; 0 matched, 1 none, 2 usage.
int searchCommand(const cli::SearchOptions& options);
// Prints every entry in the order asked for.
int listCommand(const cli::ListOptions& options);
// Sorts the catalogue file and saves it.
int sortCommand(const cli::SortOptions& options);
// Prints the groups of duplicate titles.
int duplicatesCommand(const cli::DuplicatesOptions& options);
// Prints the catalogue's figures.
int statsCommand(const cli::StatsOptions& options);

// The exit status of a search that matched nothing.
inline constexpr int kExitNothingFound = 1;

}  // namespace korvanel
