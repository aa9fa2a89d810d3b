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

#include "catalogue/loans.h"
#include "catalogue/table.h"

namespace korvanel {

// lend VOLUME NAME [--due DATE]
struct LendOptions {
    std::string volume;
    std::string name;
    std::string due;  // as typed: YYYY-MM-DD or +N; empty for none
    bool operator==(const LendOptions&) const = default;
};
// return VOLUME
struct ReturnOptions {
    std::string volume;
    bool operator==(const ReturnOptions&) const = default;
};
// loans [--overdue | --history]
struct LoansOptions {
    bool overdue = false;
    bool history = false;
    bool operator==(const LoansOptions&) const = default;
};

int lendCommand(const LendOptions& options);
int returnCommand(const ReturnOptions& options);
int loansCommand(const LoansOptions& options);

// What loans lists: each tape out with its borrower, since, due date
// (overdue marked against today's date at now) and the titles the table has
// on it, or that it has none; with overdueOnly, only those past their date.
std::string loansListing(const Table& table, const std::map<int, loans::Loan>& out,
                         std::int64_t now, bool overdueOnly);
// What loans --history lists: every event, oldest first.
std::string historyListing(const std::vector<loans::Event>& events);

}  // namespace korvanel
