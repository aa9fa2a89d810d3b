// The built program's loans commands as scripts run them: many at once on
// one catalogue (each line whole, none lost, no tape lent twice), and killed
// at any moment while they append (the journal still reads, and every event
// a command reported is in it).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/loans.h"
#include "support/command_output.h"
#include "support/scripted_terminal.h"
#include "support/tmux_driver.h"

namespace korvanel::testing {
namespace {

// A catalogue with one entry on each of the tapes 1 to count.
std::string tapes(int count) {
    std::vector<std::string> lines;
    for (int v = 1; v <= count; ++v) {
        std::string volume = std::to_string(v);
        lines.push_back(std::string(3 - volume.size(), ' ') + volume + "SF3Tape " + volume);
    }
    return catalogueOf(lines);
}

TEST(LoansE2e, ManyCommandsAtOnceLoseNoLineAndNeverLendATapeTwice) {
    TempDir dir;
    writeFileBytes(dir.path / "videos.dat", tapes(20));
    // Two borrowers ask for each tape at the same moment: one gets it.
    std::vector<std::unique_ptr<StartedCommand>> started;
    for (int v = 1; v <= 20; ++v)
        for (const char* name : {"Anna", "Bob"})
            started.push_back(startCommand(dir.path, {"lend", std::to_string(v), name}));
    int lent = 0;
    for (auto& s : started) {
        const Finished f = finishCommand(std::move(s), 30000);
        if (f.status == 0) {
            ++lent;
        } else {
            EXPECT_NE(f.err.find("is already lent to"), std::string::npos) << f.err;
        }
    }
    EXPECT_EQ(lent, 20);
    const loans::Journal journal = loans::readJournal(readFileBytes(dir.path / "videos.dat.loans"));
    EXPECT_TRUE(journal.problems.empty()) << journal.problems.front().message;
    EXPECT_EQ(journal.events.size(), 20u);
    EXPECT_EQ(loans::currentLoans(journal.events).size(), 20u);
}

TEST(LoansE2e, AKillWhileAppendingLeavesAJournalThatReadsWithEveryReportedEvent) {
    TempDir dir;
    writeFileBytes(dir.path / "videos.dat", tapes(1));
    std::mt19937 random(29);
    std::uniform_int_distribution<int> delay(0, 4000);
    std::vector<std::string> reported;  // "lend NAME" or "return NAME", in order
    std::string borrower;
    for (int i = 0; i < 60; ++i) {
        const std::string name = "N" + std::to_string(i);
        auto s =
            startCommand(dir.path, borrower.empty() ? std::vector<std::string>{"lend", "1", name}
                                                    : std::vector<std::string>{"return", "1"});
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(s->pid, SIGKILL);
        const Finished f = finishCommand(std::move(s), 30000);
        // What the journal now says decides the next command, whether or not
        // the killed one got to report.
        const loans::Journal journal =
            loans::readJournal(readFileBytes(dir.path / "videos.dat.loans"));
        ASSERT_TRUE(journal.problems.empty()) << journal.problems.front().message;
        const auto out = loans::currentLoans(journal.events);
        if (f.status == 0)
            reported.push_back(borrower.empty() ? "lend " + name : "return " + borrower);
        borrower = out.empty() ? "" : out.begin()->second.name;
    }
    const loans::Journal journal = loans::readJournal(readFileBytes(dir.path / "videos.dat.loans"));
    std::vector<std::string> events;
    for (const loans::Event& e : journal.events)
        events.push_back((e.kind == loans::EventKind::Lend ? "lend " : "return ") + e.name);
    // Every reported event is there, in order (a killed command may have
    // written its line before it could say so).
    std::size_t at = 0;
    for (const std::string& r : reported) {
        while (at < events.size() && events[at] != r) ++at;
        ASSERT_LT(at, events.size()) << r << " was reported but is not in the journal";
        ++at;
    }
}

}  // namespace
}  // namespace korvanel::testing
