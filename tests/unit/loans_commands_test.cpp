// The loans commands called in-process in a temporary directory: lending,
// returning and listing (what is out, what is overdue, every event), each
// refusal with the journal left as it was, a hand-damaged journal line named
// and passed over, a full disk, a tape whose entries are gone, and the
// catalogue file untouched by all of them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/fileops.h"
#include "commands/finding.h"
#include "commands/loans.h"
#include "support/command_output.h"
#include "support/scripted_terminal.h"

namespace korvanel {
namespace {

using testing::capturedCommand;
using testing::catalogueOf;
using testing::CommandOutcome;
using testing::readFileBytes;
using testing::TempDir;
using testing::writeFileBytes;

// Drives the loans commands through capturedCommand, which hands back status, out and err, and
// compares these with the expected text. The fixture sets up a small catalogue; the journal beside
// it is written by the commands themselves or, where a test needs lines no command would write, by
// the test. Loans pass from one call to the next through that journal, so the order of the calls
// inside a test matters. Tests that make the disk fail swap a function in fileOps, which the whole
// process shares, and put the system's back.
constexpr const char* kJournal = "videos.dat.loans";

CommandOutcome lend(const std::string& volume, const std::string& name,
                    const std::string& due = "") {
    // An empty due stands for a loan without a due date: the command then answers "with no due
    // date".
    return capturedCommand([&] { return lendCommand({volume, name, due}); });
}
CommandOutcome giveBack(const std::string& volume) {
    return capturedCommand([&] { return returnCommand({volume}); });
}
CommandOutcome listLoans(bool overdue = false, bool history = false) {
    return capturedCommand([&] { return loansCommand({overdue, history}); });
}

std::string today() {
    // Goes through the same local date the expected "since" and "due" texts are held against, so
    // the tests hold on whatever day they run.
    return loans::localDate(static_cast<std::int64_t>(std::time(nullptr)));
}

// The history's lines without their moments (the first 22 characters).
std::vector<std::string> eventsWithoutTimes(const std::string& listing) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < listing.size()) {
        const std::size_t end = listing.find('\n', start);
        // Relies on each line being at least 22 characters long and ending in a newline, the last
        // one included. Without that newline end would be npos, and end + 1 would wrap round to 0
        // and start the listing over.
        lines.push_back(listing.substr(start + 22, end - start - 22));
        start = end + 1;
    }
    return lines;
}

class LoansCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        chooseCatalogueFile("videos.dat");
        // An entry opens with its volume in three columns, then a two-letter kind: " 12SF3Alien"
        // lists as SF, Alien on tape 12. Tape 7 is written once as "  7" and once as "007", so the
        // tests see both forms counted as one tape. The byte 0x81 has to come out of a listing as
        // the UTF-8 for ü.
        writeFileBytes("videos.dat", catalogueOf({" 12SF3Alien", " 12DR2Heat", "  7CO1F\x81n",
                                                  "007HO4Seven Zeros"}));
    }
    // Runs even when an ASSERT ends a test early, so a failing writeFile can't leak into the next
    // test.
    void TearDown() override { useSystemFileOps(); }
    TempDir dir;
};

TEST_F(LoansCommands, LendListReturnAndHistory) {
    // A due date long past makes this tape overdue whenever the test runs.
    CommandOutcome r = lend("12", "Anna", "2020-01-01");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Volume 12 (2 entries) is lent to Anna, due 2020-01-01.\n");
    r = lend("007", "Bob");  // leading zeros name the same tape
    EXPECT_EQ(r.out, "Volume 7 (2 entries) is lent to Bob, with no due date.\n");

    r = listLoans();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Tape 7 comes first although it was lent second: the list goes by volume number, not by the
    // order of lending.
    EXPECT_EQ(r.out, "Volume 7  lent to Bob  since " + today() +
                         "  no due date\n"
                         "    CO  F\xC3\xBCn\n"
                         "    HO  Seven Zeros\n"
                         "Volume 12  lent to Anna  since " +
                         today() +
                         "  due 2020-01-01  OVERDUE\n"
                         "    SF  Alien\n"
                         "    DR  Heat\n");

    r = listLoans(true);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Volume 7"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Volume 12  lent to Anna"), std::string::npos) << r.out;

    r = giveBack("12");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Volume 12 is back from Anna.\n");
    r = listLoans(true);
    EXPECT_EQ(r.status, 1) << "no tape overdue is status 1 for scripts";
    EXPECT_EQ(r.out, "No tape is overdue.\n");

    // "+0" means due today, the edge of the overdue rule: the due date has to lie before today to
    // count.
    r = lend("12", "Carl", "+0");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listLoans(true).status, 1) << "a tape due today is not overdue";

    r = listLoans(false, true);
    EXPECT_EQ(r.status, 0);
    // History keeps the order of the journal, oldest first, and still shows the first loan of tape
    // 12 after its return. The return names Anna though giveBack passed just the volume; the name
    // comes from the open loan.
    EXPECT_EQ(
        eventsWithoutTimes(r.out),
        (std::vector<std::string>{"lend    12  Anna  due 2020-01-01", "lend    7  Bob  no due date",
                                  "return  12  Anna", "lend    12  Carl  due " + today()}));
}

TEST_F(LoansCommands, RefusalsSayWhyAndLeaveTheJournalAsItWas) {
    // Needed by the first case below, where tape 12 has to be out already.
    ASSERT_EQ(lend("12", "Anna").status, 0);
    const std::string journal = readFileBytes(kJournal);
    struct Case {
        CommandOutcome outcome;
        std::string says;
    };
    // The commands run here, in the order written, while the list is being built; the loop
    // afterwards just checks what they said. The order carries meaning: giveBack("7") is refused
    // because each earlier attempt to lend tape 7 was refused too. The numbers 0 and 1000 sit just
    // outside the range 1 to 999.
    const std::vector<Case> cases = {
        {lend("12", "Bob"), "Volume 12 is already lent to Anna (since " + today() + ")"},
        {lend("5", "Bob"), "No entry of videos.dat has volume 5"},
        {lend("abc", "Bob"), "'abc' is not a volume number (1 to 999)"},
        {lend("0", "Bob"), "'0' is not a volume number"},
        {lend("1000", "Bob"), "'1000' is not a volume number"},
        {lend("7", "Bo\tb"), "Cannot lend to 'Bo\\x09b': the name holds a tab"},
        {lend("7", "Bob", "2027-02-30"), "--due: \"2027-02-30\" is not a date"},
        {lend("7", "Bob", "+x"), "--due: \"+x\" is not a number of days"},
        {giveBack("7"), "Volume 7 is not lent: nothing to return"},
        {giveBack("x"), "'x' is not a volume number"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.outcome.status, 1) << c.says;
        EXPECT_EQ(c.outcome.out, "");
        // Looks for a part of the message, since some refusals go on after the words given here.
        EXPECT_NE(c.outcome.err.find(c.says), std::string::npos) << c.outcome.err;
    }
    // One comparison after all the cases is enough: a line added by one of them would still be
    // there.
    EXPECT_EQ(readFileBytes(kJournal), journal);
}

TEST_F(LoansCommands, AJournalLineThatDoesNotReadIsNamedAndKept) {
    // The damaged line stands between two good ones, which shows that reading goes on after it.
    const std::string journal =
        "2027-01-01T10:00:00Z\tlend\t12\tAnna\t-\n"
        "2027-01-02T10:00:00Z\tlend\ttwelve\tBob\t-\n"  // a hand edit
        "2027-01-03T10:00:00Z\tlend\t7\tCarl\t2027-01-09\n";
    writeFileBytes(kJournal, journal);
    CommandOutcome r = listLoans();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "korvanel: videos.dat.loans: line 2: the volume is not a number (passed over)\n");
    EXPECT_NE(r.out.find("Volume 7  lent to Carl"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Volume 12  lent to Anna"), std::string::npos) << r.out;

    r = giveBack("7");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("line 2"), std::string::npos);
    const std::string now = readFileBytes(kJournal);
    EXPECT_EQ(now.substr(0, journal.size()), journal) << "the journal is never rewritten";
    // A moment such as 2027-01-01T10:00:00Z takes 20 characters, so the tab before "return" must
    // stand 20 past the old end. This proves the new line starts right where the old journal
    // stopped.
    EXPECT_EQ(now.find("\treturn\t7\tCarl\n", journal.size()), journal.size() + 20);
}

TEST_F(LoansCommands, AHandWrittenNameReachesNoTerminalAsAControlCode) {
    // U+009B, the one-character CSI of some terminals.
    writeFileBytes(kJournal,
                   "2027-01-01T10:00:00Z\tlend\t12\tAnn\xC2\x9B"
                   "2J\t-\n");
    // The name is written to the journal directly, so lendCommand never checks it and the listing
    // has to do the escaping. Its literal is split after \x9B because a hex escape would otherwise
    // swallow the 2 that follows.
    const CommandOutcome r = listLoans();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("lent to Ann\\u009b2J  since"), std::string::npos) << r.out;
}

TEST_F(LoansCommands, AFullDiskIsSaidAndTheJournalStaysAsItWas) {
    ASSERT_EQ(lend("12", "Anna").status, 0);
    const std::string journal = readFileBytes(kJournal);
    // Both commands that append are tried. Tape 7 is free and tape 12 is out, so each would
    // succeed if the write did.
    for (const bool lending : {true, false}) {
        fileOps().writeFile = [](int, const void*, size_t) -> ssize_t {
            errno = ENOSPC;
            return -1;
        };
        const CommandOutcome r = lending ? lend("7", "Bob") : giveBack("12");
        // Put back before the checks, so that the failing write covers the command alone.
        useSystemFileOps();
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "korvanel: Could not write videos.dat.loans: No space left on device. Nothing "
                  "was recorded\n");
        EXPECT_EQ(readFileBytes(kJournal), journal);
    }
}

TEST_F(LoansCommands, ATapeWithoutEntriesStaysInTheList) {
    ASSERT_EQ(lend("12", "Anna").status, 0);
    // Replaces the whole catalogue, leaving tape 12 out on loan with nothing recorded on it.
    writeFileBytes("videos.dat", catalogueOf({"  7CO1Fun"}));  // its entries deleted
    const CommandOutcome r = listLoans();
    EXPECT_EQ(r.out, "Volume 12  lent to Anna  since " + today() +
                         "  no due date\n"
                         "    (no entries: the catalogue has none on this tape)\n");
    EXPECT_EQ(giveBack("12").status, 0) << "a tape without entries can still come back";
}

TEST_F(LoansCommands, NoLoanCommandTouchesTheCatalogueFile) {
    const std::string bytes = readFileBytes("videos.dat");
    struct stat before {};
    ASSERT_EQ(::stat("videos.dat", &before), 0);
    (void)lend("12", "Anna", "2020-01-01");
    (void)lend("12", "Bob");
    (void)lend("5", "Bob");
    (void)listLoans();
    (void)listLoans(true);
    (void)listLoans(false, true);
    (void)giveBack("12");
    (void)giveBack("12");
    struct stat after {};
    ASSERT_EQ(::stat("videos.dat", &after), 0);
    EXPECT_EQ(readFileBytes("videos.dat"), bytes);
    // The same inode means no new file was renamed over the old one; the times below would also
    // give away a rewrite with identical bytes. The calls above include refusals as well as
    // successes, because a refused command must leave the file alone too.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
}

TEST_F(LoansCommands, AListingFindsTheBorrowerOfAnEntrysTape) {
    ASSERT_EQ(lend("12", "Anna").status, 0);
    const std::map<int, loans::Loan> out = tapesOut();
    EXPECT_EQ(out.size(), 1u);
    // The volume goes in as the entry's padded column, and the note comes back with two leading
    // spaces, ready to be put after a title. A tape that is in gives an empty note, so callers can
    // append it unasked.
    EXPECT_EQ(loanNote(out, " 12"), "  lent to Anna");
    EXPECT_EQ(loanNote(out, "  7"), "");
}

TEST_F(LoansCommands, SearchListAndStatsShowTheTapesOut) {
    ASSERT_EQ(lend("12", "Anna").status, 0);
    CommandOutcome r = capturedCommand([] { return searchCommand({{"heat"}}); });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.ends_with("Heat  lent to Anna\n")) << r.out;
    r = capturedCommand([] { return listCommand({}); });
    EXPECT_EQ(r.status, 0) << r.err;
    int noted = 0;
    // Stepping one past each match keeps find from returning the same place for ever.
    for (std::size_t at = 0; (at = r.out.find("  lent to Anna\n", at)) != std::string::npos; ++at)
        ++noted;
    EXPECT_EQ(noted, 2) << "the two entries of tape 12, and no other:\n" << r.out;
    r = capturedCommand([] { return statsCommand({}); });
    // Counts tapes, not entries: tape 12 holds two entries and still counts once.
    EXPECT_NE(r.out.find("Tapes out        1\n"), std::string::npos) << r.out;
}

TEST(LoansLookup, AnEntrysVolumeColumnFindsItsTapesBorrower) {
    const std::map<int, loans::Loan> out = {{7, loans::Loan{7, "Anna", 0, ""}}};
    EXPECT_EQ(loans::lentTo(out, "  7"), "Anna");
    EXPECT_EQ(loans::lentTo(out, "007"), "Anna");
    // The column is read as a whole number, so 17 must not match 7 by its last digit. Padding with
    // spaces or zeros is accepted; a letter makes the column no number, which gives nullopt rather
    // than an error.
    EXPECT_EQ(loans::lentTo(out, " 17"), std::nullopt);
    EXPECT_EQ(loans::lentTo(out, " x7"), std::nullopt);
}

}  // namespace
}  // namespace korvanel
