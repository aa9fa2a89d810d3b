/*
 * The loans commands: lend a tape (a volume, with every entry on it) to
 * someone, take it back, and list what is out or every event. They work on
 * the catalogue's loans journal (catalogue/loans.h) alone: lend and return
 * append one line to it under the catalogue's lock, and none of them ever
 * writes the catalogue file. Each returns the process's exit status; what
 * it did goes to standard output, what went wrong to standard error, and a
 * journal line that does not read is named there and passed over.
 */
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/loans.h"
#include "catalogue/table.h"
#include "commands/command_line.h"

namespace korvanel {

// The tapes out of the chosen catalogue, for the commands that show them
// (search and list write loanNote after each entry, stats counts them): a
// journal line that does not read, or a journal that cannot be read (then
// no tape is out), is named on standard error.
std::map<int, loans::Loan> tapesOut();
// What follows an entry of a lent tape in a listing, "  lent to NAME" (the
// name's control characters made visible); empty for a tape not lent.
std::string loanNote(const std::map<int, loans::Loan>& out, std::string_view volumeColumn);

int lendCommand(const cli::LendOptions& options);
int returnCommand(const cli::ReturnOptions& options);
int loansCommand(const cli::LoansOptions& options);

// What loans lists: each tape out with its borrower, since, due date
// (overdue marked against today's date at now) and the titles the table has
// on it, or that it has none; with overdueOnly, only those past their date.
std::string loansListing(const Table& table, const std::map<int, loans::Loan>& out,
                         std::int64_t now, bool overdueOnly);
// What loans --history lists: every event, oldest first.
std::string historyListing(const std::vector<loans::Event>& events);

}  // namespace korvanel
