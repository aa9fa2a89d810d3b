/*
 * The loans of tapes: a journal beside the catalogue (N.loans, so
 * videos.dat.loans for videos.dat), one line per event, only ever appended
 * to. The current loans are what the journal adds up to; the journal itself
 * is the loan history. A line is
 *
 *   2027-01-01T14:05:09Z<TAB>lend<TAB>12<TAB>Anna<TAB>2027-01-15
 *   2027-01-09T10:00:00Z<TAB>return<TAB>12<TAB>Anna
 *
 * (the moment in universal time, the event, the tape's volume number, the
 * borrower, and for a loan its due date or "-"). A line that does not read
 * (a hand edit, or the last line of an append a kill cut off) is named with
 * its number and passed over; the journal is never rewritten.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"

namespace korvanel::loans {

enum class EventKind { Lend, Return };

struct Event {
    std::int64_t at = 0;  // seconds since the epoch
    EventKind kind = EventKind::Lend;
    int volume = 0;
    std::string name;  // the borrower, as typed (UTF-8)
    std::string due;   // YYYY-MM-DD; empty for none (and for a return)
};

// A tape that is out: who has it, since when, until when.
struct Loan {
    int volume = 0;
    std::string name;
    std::int64_t since = 0;
    std::string due;
};

struct Journal {
    std::vector<Event> events;      // in the journal's order
    std::vector<Failure> problems;  // "line N: ..." for each line passed over
};

// The journal's line for an event, ending in a line end.
std::string lineOf(const Event& event);
// The events of a journal's bytes, and the lines that do not read.
Journal readJournal(std::string_view bytes);
// The tapes out after the events, by volume.
std::map<int, Loan> currentLoans(const std::vector<Event>& events);

// A borrower's name as given, or why it cannot be one: empty, or holding a
// tab, a line end or another control character.
Status checkName(std::string_view name);
// A due date given as YYYY-MM-DD (a real date) or +N days from today (the
// local date at now), as YYYY-MM-DD.
Result<std::string> dueDate(std::string_view text, std::int64_t now);
// The local date at a moment, YYYY-MM-DD; due dates before it are overdue.
std::string localDate(std::int64_t seconds);

// Appends an event to the journal at path (made, mode 0644 less the umask,
// when missing) in one write, flushed to disk before it returns. When the
// write fails part-way (a full disk), the journal is cut back to what it
// was, so it never holds a part of a line the program wrote.
Status append(const std::string& path, const Event& event);

}  // namespace korvanel::loans
