// The report channel on the screen, the printer and a file, and choosing the
// destination of the next report (menu option 6).
#include "reports/channel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "console/console.h"
#include "menu/session.h"
#include "reports/output.h"
#include "support/failure_text.h"
#include "support/scripted_terminal.h"

namespace korvanel {
namespace {

using testing::installScriptedTerminal;
using testing::readFileBytes;
using testing::runUntilIdle;
using testing::screenCell;
using testing::screenRow;
using testing::screenText;
using testing::scripted;
using testing::TempDir;
using testing::typeLine;
using testing::writeFileBytes;

// The state start-up leaves: the channel on the screen, yellow on blue.
void startOnScreen() {
    installScriptedTerminal();
    session().reports.deviceName = "SCRN:";
    // ASSERT in a void helper returns from the helper alone, so after a failed open the colours
    // and the clearing are skipped while the calling test still runs on.
    ASSERT_EQ(testing::failureText(channel::open("SCRN:")), std::nullopt);
    setColours(14, 1);
    clearScreen();
}

// Puts the channel on the printer without asking the spooler, so that the
// collected job can be read back; tests drop it with dropPrintJob, never
// print it.
void onTestPrinter() {
    // Whatever channel is open must be ended first, because the two assignments below bypass
    // channel::open and would otherwise replace the state of a live channel. The buffer `printed`
    // is not touched here.
    static_cast<void>(channel::end());
    session().reports.channel.kind = ChannelKind::Printer;
    session().reports.channel.name = "LPT1:";
}

// Empties the collected job and ends the channel: an empty job is never
// handed to the spooler.
void dropPrintJob() {
    // The clearing has to come before the end: with bytes still in `printed`, channel::end would
    // try the spooler and return its failure.
    session().reports.channel.printed.clear();
    ASSERT_EQ(testing::failureText(channel::end()), std::nullopt);
    EXPECT_EQ(session().reports.channel.kind, ChannelKind::Closed);
}

// Sets an environment variable for one test and puts it back afterwards.
struct EnvSetting {
    // Keeps the pointer, not a copy of the name, so the name must outlive the object; the string
    // literals used here do.
    EnvSetting(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string before setenv runs, since setenv may invalidate
        // the pointer that getenv returned.
        if (const char* old = std::getenv(name)) previous_ = old;
        setenv(name, value, 1);
    }
    ~EnvSetting() {
        if (previous_) {
            setenv(name_, previous_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // A copy would restore the variable a second time from its own destructor, so copying is ruled
    // out.
    EnvSetting(const EnvSetting&) = delete;
    EnvSetting& operator=(const EnvSetting&) = delete;

  private:
    const char* name_;
    // Empty optional means the variable was not set, which is different from set to an empty
    // string: the destructor unsets it in the first case and sets it to "" in the second.
    std::optional<std::string> previous_;
};

TEST(ReportChannel, ScreenItemsStartANewLineOnlyWhenTheyPassColumn80) {
    struct Case {
        int col;
        std::size_t length;
        bool newLine;
    };
    // An item of length n starting in column c ends in column c + n - 1. From column 70, 11
    // characters end in 80 and stay, 12 would end in 81 and move down.
    const Case cases[] = {
        {70, 11, false},                  // ends in column 80
        {70, 12, true},  {1, 80, false},  // a line of its own never moves
        {1, 95, false},                   // too long for any line: wraps by itself
        {2, 80, true},   {81, 1, true},   // a filled row: the next item goes below
        {81, 0, false},                   // an empty item inserts nothing
    };
    for (const Case& c : cases) {
        startOnScreen();
        // Column 81 stands for a row whose 80 cells are already filled. That state is reached by
        // writing 80 dots, not by moving the cursor to a column that the row does not have.
        if (c.col == 81) {
            moveCursor(5, 1);
            writeText(std::string(80, '.'));
        } else {
            moveCursor(5, c.col);
        }
        channel::writeItem(std::string(c.length, 'x'));
        const std::string where = "column " + std::to_string(c.col) + ", length " +
                                  std::to_string(c.length) + "\n" + testing::screenDump();
        // With the row full, an empty item must leave the cursor on row 5; a line end inserted for
        // it would show as row 6.
        if (c.length == 0) {
            EXPECT_EQ(theScreen().row, 5) << where;
        } else if (c.newLine) {
            EXPECT_EQ(screenText(6, 1, 1), "x") << where;
            // The item must have moved whole, so the cell where it would have started stays blank.
            // Column 81 has no such cell to look at.
            if (c.col <= 80) {
                EXPECT_EQ(screenText(5, c.col, 1), " ") << where;
            }
        } else {
            EXPECT_EQ(screenText(5, c.col, 1), "x") << where;
        }
    }
}

TEST(ReportChannel, NumbersAndLineItemsOnTheScreen) {
    startOnScreen();
    moveCursor(3, 1);
    // A number is written with a leading blank in place of a plus sign and one blank after it: 7
    // gives " 7 " and -2 gives "-2 ", which with "end" makes the nine cells compared below.
    channel::writeNumber(7);
    channel::writeNumber(-2);
    channel::writeLineItem("end");
    // Written only to show where the cursor went: writeLineItem ended row 3, so this item starts
    // in column 1 of row 4.
    channel::writeItem("next");
    EXPECT_EQ(screenText(3, 1, 9), " 7 -2 end");
    EXPECT_EQ(screenText(4, 1, 4), "next");
    EXPECT_EQ(screenCell(4, 1).fg, 14);
    EXPECT_EQ(screenCell(4, 1).bg, 1);
}

TEST(ReportChannel, PrinterLinesAreEightyWideWithCrLf) {
    struct Case {
        const char* name;
        std::vector<std::string> items;  // "\n" stands for a line end
        std::string printed;
    };
    const std::string a52(52, 'a'), a80(80, 'b');
    // Two rules meet in these cases. An item that would pass column 80 gets a line end before it,
    // unless it already starts a line. A printable byte landing in column 80 gets one after it, so
    // 28 + 52 characters followed by a line item give two line ends. Control bytes count as a
    // column but cause no break themselves: "\x01" and 79 x's reach 80 on an x and break, while 79
    // x's and "\x01" reach 80 on the control byte and do not.
    const std::vector<Case> cases = {
        {"items on one line", {"ab", "cd", "\n"}, "abcd\r\n"},
        {"an item that passes 80 starts a new line",
         {std::string(70, '.'), std::string(11, 'x'), "\n"},
         std::string(70, '.') + "\r\n" + std::string(11, 'x') + "\r\n"},
        {"an item ending in column 80 stays, and the full line ends there",
         {std::string(28, '.'), a52, "\n"},
         std::string(28, '.') + a52 + "\r\n\r\n"},
        {"a line of exactly 80 is followed by an empty line", {a80, "\n"}, a80 + "\r\n\r\n"},
        {"a longer item breaks after column 80",
         {std::string(85, 'c'), "\n"},
         std::string(80, 'c') + "\r\n" + std::string(5, 'c') + "\r\n"},
        {"the form feed line", {"\x0c", "\n"}, "\x0c\r\n"},
        {"a control byte in column 80 breaks nothing after it",
         {std::string(79, 'x') + "\x01yy", "\n"},
         std::string(79, 'x') + "\x01yy\r\n"},
        {"after a control byte, the printable byte reaching 80 breaks",
         {"\x01" + std::string(79, 'x') + "y", "\n"},
         "\x01" + std::string(79, 'x') + "\r\ny\r\n"},
    };
    for (const Case& c : cases) {
        startOnScreen();
        onTestPrinter();
        for (const std::string& item : c.items) {
            // The marker itself is never written to the channel; it is turned into an empty line
            // item, which contributes just the line end.
            if (item == "\n") {
                channel::writeLineItem("");
            } else {
                channel::writeItem(item);
            }
        }
        // The buffer is compared while the job is still pending, because dropPrintJob empties it.
        EXPECT_EQ(session().reports.channel.printed, c.printed) << c.name;
        dropPrintJob();
    }
}

TEST(ReportChannel, PrinterControlCharactersDoNotForceALineEnd) {
    startOnScreen();
    onTestPrinter();
    channel::writeItem(std::string(79, 'a'));
    // One byte after 79 ends exactly in column 80, so no line end goes before it either. The
    // single "\r\n" expected below comes from the empty line item alone.
    channel::writeItem("\x0c");  // reaches 80 but is not printable
    channel::writeLineItem("");
    EXPECT_EQ(session().reports.channel.printed, std::string(79, 'a') + "\x0c\r\n");
    dropPrintJob();
}

TEST(ReportChannel, FileGetsTheBytesAsWrittenWithCrLfLineEnds) {
    TempDir dir;
    startOnScreen();
    // Longer-lived contents are put there first, so that a channel that appended or overwrote in
    // place would leave some of them behind and fail the comparison.
    writeFileBytes("out.txt", "old contents that must go");
    static_cast<void>(channel::end());
    ASSERT_EQ(testing::failureText(channel::open("out.txt")), std::nullopt);
    EXPECT_EQ(session().reports.channel.kind, ChannelKind::File);
    const std::string longItem(150, 'z');
    channel::writeItem(std::string(70, '.'));
    // 70 + 150 characters pass column 80 twice, yet the file gets no line end between or inside
    // the items: the 80-column rules of the screen and the printer do not apply to files.
    channel::writeItem(longItem);
    channel::writeLineItem("");
    channel::writeNumber(12);
    channel::writeLineItem("\x0c");
    // The file is read only after the channel has ended, when everything written has reached it;
    // the status is checked because a failed write is reported here.
    EXPECT_EQ(testing::failureText(channel::end()), std::nullopt);
    EXPECT_EQ(readFileBytes("out.txt"), std::string(70, '.') + longItem + "\r\n 12 \x0c\r\n");
    EXPECT_EQ(screenRow(1), std::string(80, ' ')) << "nothing of a file report on the screen";
}

TEST(ReportChannel, FailuresComeBackAsReasons) {
    TempDir dir;
    startOnScreen();
    std::filesystem::create_directory("folder");
    static_cast<void>(channel::end());
    const std::optional<std::string> openFailure = testing::failureText(channel::open("folder"));
    // Fatal on purpose: the next line dereferences the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(openFailure.has_value());
    EXPECT_EQ(*openFailure, "Is a directory");
    // A failed open leaves the channel closed; it does not go back to the screen by itself.
    // Returning to the screen is left to the callers, as the tests of chooseOutputDestination
    // show.
    EXPECT_EQ(session().reports.channel.kind, ChannelKind::Closed);

    // A device that refuses every write: the report's bytes are not lost
    // silently, the close says why.
    ASSERT_EQ(testing::failureText(channel::open("/dev/full")), std::nullopt);
    // On Linux /dev/full opens normally and fails writes with ENOSPC, so the open above succeeds
    // and the failure is looked for at the end of the channel.
    channel::writeLineItem("a line");
    const std::optional<std::string> closeFailure = testing::failureText(channel::end());
    ASSERT_TRUE(closeFailure.has_value());
    EXPECT_EQ(*closeFailure, "No space left on device");
}

TEST(ReportChannel, WritesWhileClosedDoNothing) {
    TempDir dir;
    startOnScreen();
    static_cast<void>(channel::end());
    // A position away from the corner makes movement visible: the cursor must still be at row 5,
    // column 5 after three writes that went nowhere.
    moveCursor(5, 5);
    channel::writeItem("lost");
    channel::writeLineItem("lost");
    channel::writeNumber(3);
    EXPECT_EQ(screenRow(5), std::string(80, ' '));
    EXPECT_EQ(theScreen().row, 5);
    EXPECT_EQ(theScreen().col, 5);
    EXPECT_EQ(testing::failureText(channel::end()), std::nullopt)
        << "closing a closed channel does nothing";
}

TEST(ResetOutputToScreen, PutsTheChannelBackOnTheScreen) {
    TempDir dir;
    startOnScreen();
    static_cast<void>(channel::end());
    // Stands for the answer typed at the menu, which is what deviceName holds while a file is
    // chosen, so the reset has a name to put back as well as a channel.
    session().reports.deviceName = "3";
    ASSERT_EQ(testing::failureText(channel::open("r.txt")), std::nullopt);
    channel::writeLineItem("done");
    resetOutputToScreen();
    EXPECT_EQ(session().reports.deviceName, "SCRN:");
    EXPECT_EQ(session().reports.channel.kind, ChannelKind::Screen);
    // The test never ends the file channel itself, so finding the whole line here shows that
    // resetOutputToScreen did so before reopening the screen.
    EXPECT_EQ(readFileBytes("r.txt"), "done\r\n") << "closed, so complete";
}

TEST(ResetOutputToScreen, AFailedFileWriteIsToldOnTheScreen) {
    startOnScreen();
    static_cast<void>(channel::end());
    ASSERT_EQ(testing::failureText(channel::open("/dev/full")), std::nullopt);
    channel::writeLineItem("done");
    // Waiting is measured on the scripted terminal's clock, taken just before the call, so that
    // only the pause that keeps the message readable is counted.
    const std::int64_t before = scripted().clock;
    resetOutputToScreen();
    EXPECT_EQ(screenText(10, 10, 47), "Cannot write /dev/full: No space left on device");
    EXPECT_GE(scripted().clock - before, 3000);
    // The failed close must not stop the reset: the message is shown and the channel still returns
    // to the screen.
    EXPECT_EQ(session().reports.channel.kind, ChannelKind::Screen);
}

TEST(ChooseOutputDestination, MenuScreen) {
    startOnScreen();
    // Answers are queued before the menu runs, since runUntilIdle lets the code consume the input
    // that is already there.
    typeLine("1");
    ASSERT_TRUE(runUntilIdle(chooseOutputDestination));
    EXPECT_EQ(screenText(10, 25, 21), "Send all output to...");
    EXPECT_EQ(screenText(11, 25, 9), "1  Screen");
    EXPECT_EQ(screenText(12, 25, 10), "2  Printer");
    EXPECT_EQ(screenText(13, 25, 7), "3  File");
    // The typed answer, echoed on the row below the last choice.
    EXPECT_EQ(screenText(14, 25, 1), "1");
    EXPECT_EQ(screenCell(10, 25).fg, 14);
    EXPECT_EQ(screenCell(10, 25).bg, 1);
    EXPECT_EQ(session().reports.channel.kind, ChannelKind::Screen);
}

TEST(ChooseOutputDestination, ChoicesOutsideOneToThreeLeaveTheScreen) {
    // The whole number counts, not its first digit: "3.5e1" is 35 and so is refused, although it
    // begins with 3. "1E400" is beyond the range of a double and must be refused without a
    // failure.
    for (const char* text : {"0", "4", "abc", "", "-1", "3.5e1", "1E400"}) {
        startOnScreen();
        typeLine(text);
        ASSERT_TRUE(runUntilIdle(chooseOutputDestination)) << text;
        EXPECT_EQ(session().reports.deviceName, "SCRN:") << text;
        EXPECT_EQ(session().reports.channel.kind, ChannelKind::Screen) << text;
        EXPECT_EQ(screenRow(15), std::string(80, ' ')) << "no message: " << text;
    }
}

TEST(ChooseOutputDestination, ThreeFollowedByLettersAsksForTheFile) {
    TempDir dir;
    startOnScreen();
    writeFileBytes("report.txt", "earlier report");
    typeLine("3abc");
    typeLine("report.txt");
    ASSERT_TRUE(runUntilIdle(chooseOutputDestination));
    EXPECT_EQ(screenText(10, 10, 30), "Enter name of file: report.txt");
    // The text is kept as typed; only its leading number decides the choice, so "3abc" selects the
    // file but is not shortened to "3".
    EXPECT_EQ(session().reports.deviceName, "3abc");
    EXPECT_EQ(session().reports.channel.kind, ChannelKind::File);
    // Read while the channel is still open and before any report is written: choosing the file is
    // what empties it.
    EXPECT_EQ(readFileBytes("report.txt"), "") << "an existing file is emptied";
    // The session is shared between tests, so the file is not left open for the next one.
    static_cast<void>(channel::end());
}

TEST(ChooseOutputDestination, OptionSixAgainLeavesThePendingFileEmpty) {
    TempDir dir;
    startOnScreen();
    // Three answers for two runs: the first run takes "3" and the file name, the second takes "1".
    typeLine("3");
    typeLine("pending.txt");
    typeLine("1");
    ASSERT_TRUE(runUntilIdle(chooseOutputDestination));
    ASSERT_EQ(session().reports.channel.kind, ChannelKind::File);
    ASSERT_TRUE(runUntilIdle(chooseOutputDestination));
    EXPECT_EQ(session().reports.channel.kind, ChannelKind::Screen);
    // Goes to the screen, so the file that was pending must stay at zero bytes; it exists because
    // the first run had already created it.
    channel::writeLineItem("a report on the screen");
    EXPECT_TRUE(std::filesystem::exists("pending.txt"));
    EXPECT_EQ(readFileBytes("pending.txt"), "");
}

// Option 6 ends a pending print job by handing it to the spooler (here one
// that cannot be reached, so the reason is told); an empty one is not sent.
TEST(ChooseOutputDestination, OptionSixHandsAPendingPrintJobToTheSpooler) {
    EnvSetting server("CUPS_SERVER", "127.0.0.1:9");
    // The same steps with and without a pending line: the spooler is tried, and the 3000 pause for
    // its reason spent, only when `printed` holds something.
    for (const bool written : {true, false}) {
        SCOPED_TRACE(written ? "legend written" : "nothing written");
        startOnScreen();
        onTestPrinter();
        if (written) channel::writeLineItem("legend of the add screen");
        typeLine("1");
        const std::int64_t before = scripted().clock;
        ASSERT_TRUE(runUntilIdle(chooseOutputDestination));
        EXPECT_EQ(scripted().clock - before, written ? 3000 : 0) << "the reason is shown";
        EXPECT_EQ(session().reports.channel.kind, ChannelKind::Screen);
        // The job is dropped even though handing it over failed, so it cannot turn up at the head
        // of a later print job.
        EXPECT_EQ(session().reports.channel.printed, "");
    }
}

// The channel's one end, which every way out goes through, hands what it holds for the printer to
// the spooler, here one that cannot be reached, so the reason comes back; an empty job is not sent
// at all.
TEST(ReportChannel, EveryEndHandsWhatThePrinterHoldsToTheSpooler) {
    EnvSetting server("CUPS_SERVER", "127.0.0.1:9");
    startOnScreen();
    onTestPrinter();
    EXPECT_EQ(testing::failureText(finishReportChannel()), std::nullopt)
        << "an empty job is not sent";
    // The end above left the channel closed, so the printer has to be put back before anything can
    // be collected.
    onTestPrinter();
    channel::writeLineItem("header of the edit screen");
    // Unlike channel::end, whose reason comes bare, finishReportChannel names the destination too.
    // The colon after LPT1 belongs to the device name and is not doubled.
    EXPECT_EQ(testing::failureText(finishReportChannel()),
              std::optional<std::string>("Cannot write LPT1: no print spooler is running"));
    EXPECT_EQ(session().reports.channel.kind, ChannelKind::Closed);
}

TEST(ChooseOutputDestination, AFileThatCannotBeOpenedIsToldAndTheScreenStays) {
    TempDir dir;
    startOnScreen();
    std::filesystem::create_directory("tapes");
    typeLine("3");
    typeLine("tapes");
    const std::int64_t before = scripted().clock;
    ASSERT_TRUE(runUntilIdle(chooseOutputDestination));
    EXPECT_EQ(screenText(10, 10, 33), "Cannot open tapes: Is a directory");
    EXPECT_GE(scripted().clock - before, 3000);
    // The "3" typed at the menu must not remain as the device name once the open has failed; name
    // and channel go back to the screen together.
    EXPECT_EQ(session().reports.deviceName, "SCRN:");
    EXPECT_EQ(session().reports.channel.kind, ChannelKind::Screen);
}

TEST(ChooseOutputDestination, TheCatalogueFileIsNeverTakenForAReport) {
    TempDir dir;
    const std::string catalogue = "  000000Begin\r\n  7SF3Alien\r\n";
    testing::writeFileBytes("videos.dat", catalogue);
    std::filesystem::create_symlink("videos.dat", "link.txt");
    // Three spellings of one file: the plain name, a path with "./" and a symbolic link. Comparing
    // the typed text alone would catch just the first.
    for (const char* name : {"videos.dat", "./videos.dat", "link.txt"}) {
        startOnScreen();
        typeLine("3");
        typeLine(name);
        ASSERT_TRUE(runUntilIdle(chooseOutputDestination)) << name;
        // Searched for anywhere in the row, because the file name before it differs in length from
        // case to case.
        EXPECT_NE(testing::screenRow(10).find("it is the catalogue's own file"), std::string::npos)
            << name;
        EXPECT_EQ(session().reports.channel.kind, ChannelKind::Screen) << name;
        // Opening a report file empties it, so unchanged bytes show that the refusal came before
        // the open.
        EXPECT_EQ(testing::readFileBytes("videos.dat"), catalogue) << name;
    }
}

TEST(ChooseOutputDestination, TheSavesOwnNamesAreRefusedWhetherOrNotTheFilesExist) {
    TempDir dir;
    // The catalogue kept through a link: the save works beside its target.
    std::filesystem::create_directory("kept");
    testing::writeFileBytes("kept/real.dat", "  000000Begin\r\n");
    // The link's own name and its target differ, so names derived from either can be tried below:
    // "videos.dat.lock" beside the link and "kept/real.dat.lock" beside the target.
    std::filesystem::create_symlink("kept/real.dat", "videos.dat");
    // Links to them that lead nowhere yet would create them.
    std::filesystem::create_symlink("viddat.bak", "report.txt");
    std::filesystem::create_symlink("kept/real.dat.tmp", "kept-report.txt");
    // Beside the target they are named after the target.
    for (const char* name :
         {"viddat.bak", "./videos.dat.tmp", "videos.dat.lock", "kept/real.dat", "kept/real.dat.bak",
          "kept/real.dat.tmp", "kept/real.dat.lock", "report.txt", "kept-report.txt"}) {
        startOnScreen();
        typeLine("3");
        typeLine(name);
        ASSERT_TRUE(runUntilIdle(chooseOutputDestination)) << name;
        EXPECT_NE(testing::screenRow(10).find("it is the catalogue's own file"), std::string::npos)
            << name << "\n"
            << testing::screenDump();
        EXPECT_EQ(session().reports.channel.kind, ChannelKind::Screen) << name;
    }
    // Following the dangling report.txt would have created this file, so its absence shows that
    // nothing was opened through the link.
    EXPECT_FALSE(std::filesystem::exists("viddat.bak"));
    EXPECT_FALSE(std::filesystem::exists("kept/real.dat.bak"));
    // A name of its own elsewhere is an ordinary report file.
    startOnScreen();
    typeLine("3");
    // Same base name as the catalogue but in another directory, and not what videos.dat links to:
    // the refusal goes by where a path leads, not by its last part.
    typeLine("kept/videos.dat");
    ASSERT_TRUE(runUntilIdle(chooseOutputDestination));
    EXPECT_EQ(session().reports.channel.kind, ChannelKind::File);
    static_cast<void>(channel::end());
}

TEST(ChooseOutputDestination, TwoPointNineChoosesThePrinter) {
    // A spooler that cannot be reached: the printer is tried and refused.
    EnvSetting server("CUPS_SERVER", "127.0.0.1:9");
    startOnScreen();
    // The fraction is cut off, not rounded: 2.9 counts as 2. Rounding would give 3 and ask for a
    // file name.
    typeLine("2.9");
    ASSERT_TRUE(runUntilIdle(chooseOutputDestination));
    // Only the start is compared, up to the blank after the device name; the reason that follows
    // is left open and dumped if the test fails.
    EXPECT_EQ(screenText(10, 10, 18), "Cannot open LPT1: ") << testing::screenDump();
    EXPECT_EQ(session().reports.channel.kind, ChannelKind::Screen);
}

}  // namespace
}  // namespace korvanel
