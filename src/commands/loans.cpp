/*
 * The loans commands (see loans.h). A tape is a volume number: lend refuses
 * a volume no entry has and a tape already out (naming its borrower), return
 * refuses a tape that is not out. lend and return read the journal and
 * append to it while they hold the catalogue's lock, waiting a few seconds
 * for another command to let it go, so two of them at once never lend one
 * tape twice; an event is on disk before the command says it is done, and a
 * failed append leaves the journal as it was. loans only reads, and takes
 * no lock. A borrower's name is shown with any control character in it
 * made visible, as the journal may have been edited by hand.
 */
#include "commands/loans.h"

#include <time.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/fileops.h"
#include "catalogue/lock.h"
#include "commands/messages.h"
#include "console/cp437.h"
#include "console/visible.h"
#include "control.h"

namespace korvanel {

namespace {

// How long lend and return wait for another program to let the lock go.
constexpr auto kLockPatience = std::chrono::seconds(5);
constexpr auto kLockRetry = std::chrono::milliseconds(10);

int failed(const std::string& message) {
    return korvanel::failed(Failure::because(message));
}

std::int64_t now() {
    return static_cast<std::int64_t>(::time(nullptr));
}

// The catalogue's lock, waiting while another program holds it; the
// refusal when it cannot be had.
Status lockWaiting() {
    const auto until = std::chrono::steady_clock::now() + kLockPatience;
    for (;;) {
        Status locked = lockCatalogue();
        if (locked) return locked;
        const bool held =
            locked.message().find(" is already open in another Korvanel") != std::string::npos;
        if (!held || std::chrono::steady_clock::now() >= until) return locked;
        std::this_thread::sleep_for(kLockRetry);
    }
}

// The journal, each line that does not read named on standard error.
Result<loans::Journal> journalTold() {
    Result<loans::Journal> journal = loans::readCatalogueJournal();
    if (!journal) return journal;
    for (const Failure& problem : journal->problems)
        complain(loans::journalPath() + ": " + problem.message + " (passed over)");
    return journal;
}

// The slots of the entries on a tape.
std::vector<int> entriesOn(const Table& table, int volume) {
    std::vector<int> slots;
    for (int i = 1; i < table.lineCount; ++i) {
        const Slot& slot = table.Catalogue[static_cast<std::size_t>(i)];
        if (!slot.line.empty() && loans::volumeNumber(slot.volume) == volume) slots.push_back(i);
    }
    return slots;
}

Result<int> volumeOf(const std::string& text) {
    const std::optional<int> volume = loans::volumeNumber(text);
    if (!volume) return Failure::because("'" + text + "' is not a volume number (1 to 999)");
    return *volume;
}

std::string entriesWord(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " entry" : " entries");
}

// Appends the event; the status of the command, said either way.
int record(const loans::Event& event, const std::string& done) {
    const std::string path = loans::journalPath();
    if (const Status appended = loans::append(path, event); !appended)
        return failed("Could not write " + path + ": " + appended.message() +
                      ". Nothing was recorded");
    return doneAndSaid(done);
}

}  // namespace

std::map<int, loans::Loan> tapesOut() {
    const Result<loans::Journal> journal = journalTold();
    if (!journal) {
        complain(journal.message());
        return {};
    }
    return loans::currentLoans(journal->events);
}

std::string loanNote(const std::map<int, loans::Loan>& out, std::string_view volumeColumn) {
    const std::optional<std::string> name = loans::lentTo(out, volumeColumn);
    return name ? "  lent to " + visibleText(*name) : std::string();
}

int lendCommand(const cli::LendOptions& options) {
    const Result<int> volume = volumeOf(options.volume);
    if (!volume) return failed(volume.message());
    if (const Status name = loans::checkName(options.name); !name)
        return failed("Cannot lend to '" + visibleText(options.name) + "': " + name.message());
    const std::int64_t at = now();
    std::string due;
    if (!options.due.empty()) {
        Result<std::string> date = loans::dueDate(options.due, at);
        if (!date) return failed("--due: " + date.message());
        due = std::move(*date);
    }
    if (const Status locked = lockWaiting(); !locked) return korvanel::failed(locked.failure());
    const auto table = std::make_unique<Table>();
    if (const Status loaded = loadExistingCatalogue(*table); !loaded)
        return failed(loaded.message());
    const std::vector<int> entries = entriesOn(*table, *volume);
    if (entries.empty())
        return failed("No entry of " + catalogueFile() + " has volume " + std::to_string(*volume) +
                      ": there is no such tape to lend");
    const Result<loans::Journal> journal = journalTold();
    if (!journal) return failed(journal.message());
    const std::map<int, loans::Loan> out = loans::currentLoans(journal->events);
    if (const auto lent = out.find(*volume); lent != out.end())
        return failed("Volume " + std::to_string(*volume) + " is already lent to " +
                      visibleText(lent->second.name) + " (since " +
                      loans::localDate(lent->second.since) + ")");
    const loans::Event event{at, loans::EventKind::Lend, *volume, options.name, due};
    return record(event, "Volume " + std::to_string(*volume) + " (" + entriesWord(entries.size()) +
                             ") is lent to " + visibleText(options.name) +
                             (due.empty() ? ", with no due date.\n" : ", due " + due + ".\n"));
}

int returnCommand(const cli::ReturnOptions& options) {
    const Result<int> volume = volumeOf(options.volume);
    if (!volume) return failed(volume.message());
    if (const Status locked = lockWaiting(); !locked) return korvanel::failed(locked.failure());
    const Result<loans::Journal> journal = journalTold();
    if (!journal) return failed(journal.message());
    const std::map<int, loans::Loan> out = loans::currentLoans(journal->events);
    const auto lent = out.find(*volume);
    if (lent == out.end())
        return failed("Volume " + std::to_string(*volume) + " is not lent: nothing to return");
    const loans::Event event{now(), loans::EventKind::Return, *volume, lent->second.name, ""};
    return record(event, "Volume " + std::to_string(*volume) + " is back from " +
                             visibleText(lent->second.name) + ".\n");
}

std::string loansListing(const Table& table, const std::map<int, loans::Loan>& out, std::int64_t at,
                         bool overdueOnly) {
    const std::string today = loans::localDate(at);
    std::string text;
    for (const auto& [volume, loan] : out) {
        const bool overdue = !loan.due.empty() && loan.due < today;
        if (overdueOnly && !overdue) continue;
        text += "Volume " + std::to_string(volume) + "  lent to " + visibleText(loan.name) +
                "  since " + loans::localDate(loan.since) +
                (loan.due.empty() ? "  no due date" : "  due " + loan.due) +
                (overdue ? "  OVERDUE\n" : "\n");
        const std::vector<int> entries = entriesOn(table, volume);
        for (const int i : entries) {
            const Slot& slot = table.Catalogue[static_cast<std::size_t>(i)];
            text += "    " + cp437::glyphText(slot.typeCode) + "  " + cp437::glyphText(slot.title) +
                    "\n";
        }
        if (entries.empty()) text += "    (no entries: the catalogue has none on this tape)\n";
    }
    return text;
}

std::string historyListing(const std::vector<loans::Event>& events) {
    std::string text;
    for (const loans::Event& e : events) {
        const bool lend = e.kind == loans::EventKind::Lend;
        text += loans::utcMoment(e.at) + (lend ? "  lend    " : "  return  ") +
                std::to_string(e.volume) + "  " + visibleText(e.name);
        if (lend) text += e.due.empty() ? "  no due date" : "  due " + e.due;
        text += '\n';
    }
    return text;
}

int loansCommand(const cli::LoansOptions& options) {
    const Result<loans::Journal> journal = journalTold();
    if (!journal) return failed(journal.message());
    if (options.history) {
        if (journal->events.empty()) return doneAndSaid("No tape has been lent.\n");
        return doneAndSaid(historyListing(journal->events));
    }
    const std::map<int, loans::Loan> out = loans::currentLoans(journal->events);
    const auto table = std::make_unique<Table>();
    if (const Status loaded = loadExistingCatalogue(*table); !loaded)
        return failed(loaded.message());
    const std::string listing = loansListing(*table, out, now(), options.overdue);
    if (!listing.empty()) return doneAndSaid(listing);
    if (!options.overdue) return doneAndSaid("No tape is lent.\n");
    // A script asks "is anything overdue?" by the status.
    doneAndSaid("No tape is overdue.\n");
    return kExitFailure;
}

}  // namespace korvanel
