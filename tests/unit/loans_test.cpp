// The loans journal: its lines, what they add up to, dates, and appending.
#include "catalogue/loans.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "catalogue/fileops.h"

namespace korvanel {
namespace {

using loans::Event;
using loans::EventKind;

// Follows an event through its life: lineOf turns it into a line, readJournal turns lines back
// into events plus a list of problems, and currentLoans adds the events up to the tapes still out.
// Those tests work on strings in memory. The append tests write a real file in a directory of
// their own and swap functions in fileOps to make a write or a flush fail. Moments are counted
// from one fixed second, so expected lines can be spelled out in full.
constexpr std::int64_t kNewYear = 1798761600;  // 2027-01-01T00:00:00Z

std::string fileText(const std::string& path) {
    // Binary mode keeps the bytes as they are; a file that can't be opened reads as empty text.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(LoansJournal, LinesReadBackAsTheEventsWritten) {
    // Covers a loan with a due date, one without and with letters beyond ASCII, and a return. The
    // offsets show in the text: 3600 seconds on, the moment reads 01:00:00.
    const Event events[] = {
        {kNewYear, EventKind::Lend, 12, "Anna", "2027-01-15"},
        {kNewYear + 60, EventKind::Lend, 3, "Björn Å.", ""},
        {kNewYear + 3600, EventKind::Return, 12, "Anna", ""},
    };
    std::string bytes;
    for (const Event& e : events) bytes += loans::lineOf(e);
    EXPECT_EQ(loans::lineOf(events[0]), "2027-01-01T00:00:00Z\tlend\t12\tAnna\t2027-01-15\n");
    EXPECT_EQ(loans::lineOf(events[2]), "2027-01-01T01:00:00Z\treturn\t12\tAnna\n");
    const loans::Journal journal = loans::readJournal(bytes);
    // Has to stop the test on failure, since the loop below indexes three events.
    ASSERT_EQ(journal.events.size(), 3u);
    EXPECT_TRUE(journal.problems.empty());
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(journal.events[i].at, events[i].at);
        EXPECT_EQ(journal.events[i].kind, events[i].kind);
        EXPECT_EQ(journal.events[i].volume, events[i].volume);
        EXPECT_EQ(journal.events[i].name, events[i].name);
        EXPECT_EQ(journal.events[i].due, events[i].due);
    }
    // The return cancels the loan of tape 12, which leaves tape 3 alone.
    const auto out = loans::currentLoans(journal.events);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.at(3).name, "Björn Å.");
}

TEST(LoansJournal, LinesThatDoNotReadAreNamedAndPassedOver) {
    const std::string bytes =
        "2027-01-01T00:00:00Z\tlend\t12\tAnna\t-\n"
        "scribbled by hand\n"
        "\n"
        "2027-01-02T00:00:00Z\tlend\tx\tBo\t-\n"
        "2027-02-30T00:00:00Z\tlend\t4\tBo\t-\n"
        "2027-01-02T00:00:00Z\tlend\t5\tBo\t2027-13-01\n"
        "2027-01-02T00:00:00Z\tborrow\t5\tBo\t-\n"
        "2027-01-03T00:00:00Z\treturn\t12\tAnna\r\n"
        "2027-01-04T00:00:00Z\tlend\t7\tCy";  // an append a kill cut off
    const loans::Journal journal = loans::readJournal(bytes);
    ASSERT_EQ(journal.events.size(), 2u);
    std::vector<std::string> problems;
    for (const Failure& f : journal.problems) problems.push_back(f.message.substr(0, 7));
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "line 2:", "line 4:", "line 5:", "line 6:", "line 7:", "line 9:"}));
    EXPECT_TRUE(loans::currentLoans(journal.events).empty());
}

TEST(LoansJournal, DueDatesAreDatesOrDaysFromToday) {
    // Days are counted from the local date, so the zone is pinned; tzset makes the C library take
    // up the change.
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case {
        const char* text;
        const char* due;  // nullptr: refused
    };
    // 2028 is a leap year and 2027 is not, hence one February 29 accepted and the other refused.
    // "+365" from 2027-01-01 lands on 2028-01-01.
    const Case cases[] = {
        {"2027-01-15", "2027-01-15"},
        {"2028-02-29", "2028-02-29"},
        {"+14", "2027-01-15"},
        {"+0", "2027-01-01"},
        {"+365", "2028-01-01"},
        {"2027-02-29", nullptr},
        {"2027-1-5", nullptr},
        {"tomorrow", nullptr},
        {"+", nullptr},
        {"+-3", nullptr},
        {"+99999999999", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        // Now is one hour into New Year's Day; the results are still plain dates, with "+0" giving
        // that same day.
        const Result<std::string> due = loans::dueDate(c.text, kNewYear + 3600);
        if (c.due == nullptr) {
            EXPECT_FALSE(due.ok()) << c.text;
        } else {
            ASSERT_TRUE(due.ok()) << c.text << ": " << due.message();
            EXPECT_EQ(*due, c.due) << c.text;
        }
    }
    unsetenv("TZ");
    tzset();
}

TEST(LoansJournal, NamesMayNotHoldControlCharacters) {
    EXPECT_TRUE(loans::checkName("Anna-Lena O'Brien").ok());
    // An empty name is refused as well, and so is DEL (0x7f), which lies above the printable ASCII
    // characters.
    for (const char* bad : {"", "a\tb", "a\nb", "a\x1b]0;x", "del\x7f"})
        EXPECT_FALSE(loans::checkName(bad).ok()) << bad;
}

class LoansAppend : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be an array that can be
        // changed, not a pointer to a literal.
        char name[] = "/tmp/korvanel-loans-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir_ = name;
        path_ = dir_ + "/videos.dat.loans";
    }
    void TearDown() override {
        // Comes first so that a hook left by a test that stopped early is gone. The file has to go
        // before its directory, because rmdir removes empty directories only.
        useSystemFileOps();
        ::unlink(path_.c_str());
        ::rmdir(dir_.c_str());
    }
    std::string dir_;
    std::string path_;
};

TEST_F(LoansAppend, EachEventIsAddedAtTheEnd) {
    ASSERT_TRUE(loans::append(path_, {kNewYear, EventKind::Lend, 1, "Anna", ""}).ok());
    ASSERT_TRUE(loans::append(path_, {kNewYear + 1, EventKind::Return, 1, "Anna", ""}).ok());
    EXPECT_EQ(fileText(path_),
              "2027-01-01T00:00:00Z\tlend\t1\tAnna\t-\n2027-01-01T00:00:01Z\treturn\t1\tAnna\n");
}

// A full disk part-way through the line: the command fails and the journal
// is as it was.
TEST_F(LoansAppend, AWriteThatFailsPartWayLeavesTheJournalAsItWas) {
    ASSERT_TRUE(loans::append(path_, {kNewYear, EventKind::Lend, 1, "Anna", ""}).ok());
    const std::string before = fileText(path_);
    FileOps& ops = fileOps();
    bool first = true;
    // The first call really writes half the line and reports a short count; the call for the rest
    // fails. The file therefore already holds a partial line when the error comes, and append has
    // to take it back.
    ops.writeFile = [&](int fd, const void* buf, size_t n) -> ssize_t {
        if (first) {
            first = false;
            return ::write(fd, buf, n / 2);
        }
        errno = ENOSPC;
        return -1;
    };
    const Status status = loans::append(path_, {kNewYear, EventKind::Lend, 2, "Bo", ""});
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), ENOSPC);
    EXPECT_EQ(fileText(path_), before);
    // Gives back the real write, so that the next append gets as far as the flush.
    useSystemFileOps();
    // Here the whole line is written and only the flush fails. That still counts as not recorded:
    // the error is passed on and the line is removed again.
    const Status flushed = [&] {
        fileOps().syncFile = [](int) {
            errno = EIO;
            return -1;
        };
        return loans::append(path_, {kNewYear, EventKind::Lend, 2, "Bo", ""});
    }();
    EXPECT_EQ(flushed.error(), EIO);
    EXPECT_EQ(fileText(path_), before);
}

}  // namespace
}  // namespace korvanel
