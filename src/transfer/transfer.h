/*
 * The catalogue in and out of CSV, for the command line: export writes every
 * entry as a CSV row (RFC 4180, UTF-8, CR LF), import adds the rows of a CSV
 * file behind the existing entries (or puts them in the place of every
 * entry) with the checks of adding a title, all or nothing. Neither needs a
 * terminal; both report on standard error.
 */
#pragma once

#include <string>

namespace korvanel {

// Writes the catalogue as CSV to path ("-" for standard output); returns the
// process's exit status.
int exportCommand(const std::string& path);
// The same, the file starting with a byte-order mark (export --bom).
int exportWithMarkCommand(const std::string& path);

// Adds the rows of the CSV file at path to the catalogue and saves it once;
// returns the process's exit status.
int importCommand(const std::string& path);
// Replaces every entry with the rows of the CSV file at path, keeping the
// catalogue's first line and the bytes from its first Ctrl-Z on (import
// --replace); returns the process's exit status.
int replaceCommand(const std::string& path);

}  // namespace korvanel
