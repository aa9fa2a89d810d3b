/*
 * The catalogue in and out of CSV, for the command line: export writes every
 * entry as a CSV row (RFC 4180, UTF-8, CR LF), import adds the rows of a CSV
 * file behind the existing entries with the checks of adding a title, all or
 * nothing. Neither needs a terminal; both report on standard error.
 */
#pragma once

#include <string>

namespace korvanel {

// Both commands are marked cold: a start in the terminal never runs them, and
// the compiler then places their code (and the helpers only they call) apart
// from the code the start-up and the menu run, which then takes fewer pages.

// Writes the catalogue as CSV to path ("-" for standard output); returns the
// process's exit status.
[[gnu::cold]] int exportCommand(const std::string& path);

// Adds the rows of the CSV file at path to the catalogue and saves it once;
// returns the process's exit status.
[[gnu::cold]] int importCommand(const std::string& path);

}  // namespace korvanel
