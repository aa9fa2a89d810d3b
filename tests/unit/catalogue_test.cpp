// Loading videos.dat: the line reading rules, the 751-line bound and the kept
// tail, the derived columns, creating a missing file, recovering from a
// cut-off save, and the failures that end the program instead of going on.
#include "catalogue/catalogue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/fileops.h"
#include "catalogue/lock.h"
#include "console/console.h"
#include "menu/session.h"
#include "support/scripted_terminal.h"

namespace korvanel {
namespace {

using testing::resetState;
using testing::storedText;

using testing::readFileBytes;
using testing::runUnprivileged;
using testing::TempDir;
using testing::writeFileBytes;

// Copies the lines in use into strings of their own, so one comparison covers their number, order
// and bytes. Slots from lineCount on are not looked at; tests that care about those check them
// separately.
std::vector<std::string> loadedLines() {
    std::vector<std::string> lines;
    for (int i = 0; i < session().table.lineCount; ++i)
        lines.emplace_back(session().table.Catalogue[i].line);
    return lines;
}

class CatalogueLoad : public ::testing::Test {
  protected:
    void SetUp() override { testing::installScriptedTerminal(); }
    // Several tests put lambdas into fileOps() that hold references to their own local variables.
    // The system calls must be back before the next test, or a later load would call into
    // variables that are gone.
    void TearDown() override { useSystemFileOps(); }
    TempDir dir;
};

struct ReadCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

TEST_F(CatalogueLoad, ReadingRules) {
    using namespace std::string_literals;
    // Texts with a NUL carry the s suffix, since a plain literal would be cut at its first NUL on
    // the way into std::string. "\x1a" stands apart from "cd" because a hex escape takes in every
    // hex digit that follows it. In "a\r\0\nb" the NUL vanishes but still parts the pair: CR ends
    // "a", LF then ends an empty line, and "b" follows.
    const std::vector<ReadCase> cases = {
        {"no bytes", "", {}},
        {"Ctrl-Z first", "\x1a  000000Begin\r\n", {}},
        {"CR LF lines", "S\r\n  1AB3One\r\n", {"S", "  1AB3One"}},
        {"CR alone ends a line", "S\rA\rB\r", {"S", "A", "B"}},
        {"last line without line end", "S\r\nabc", {"S", "abc"}},
        {"mixed endings load the same", "S\rA\r\nB", {"S", "A", "B"}},
        {"LF alone ends a line", "S\nA\nB\n", {"S", "A", "B"}},
        {"CR LF is one line end, LF CR two", "S\r\nab\n\rcd\r\nx", {"S", "ab", "", "cd", "x"}},
        {"LF LF gives an empty line", "a\r\n\nb\r\n", {"a", "", "b"}},
        {"CR CR gives an empty line", "a\r\rb", {"a", "", "b"}},
        {"lone CR leaves the next byte", "a\rb\r\n", {"a", "b"}},
        {"NUL inside a line vanishes", "S\r\n 1A\0B3Title\r\n"s, {"S", " 1AB3Title"}},
        {"NUL between LF and CR", "a\n\0\rb"s, {"a", "", "b"}},
        {"NUL between CR and LF", "a\r\0\nb"s, {"a", "", "b"}},
        {"a NUL alone is one empty line", "\0"s, {""}},
        {"line end alone", "\r\n", {""}},
        {"Ctrl-Z after the third record",
         "S\r\nL1\r\nL2\r\nL3\r\n\x1aL4\r\nL5\r\n",
         {"S", "L1", "L2", "L3"}},
        {"Ctrl-Z inside a line",
         "S\r\nab\x1a"
         "cd\r\n",
         {"S", "ab"}},
        {"high bytes unchanged", "S\r\n  1AB3\xe9t\xff\r\n", {"S", "  1AB3\xe9t\xff"}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the session's table, so each starts from a fresh state and cannot pass
        // on what the one before it left.
        resetState();
        loadFromBytes(session().table, c.bytes);
        EXPECT_EQ(session().table.lineCount, static_cast<int>(c.lines.size()));
        EXPECT_EQ(loadedLines(), c.lines);
        // Bytes from a Ctrl-Z on are kept unread for the next save.
        const std::size_t ctrlZ = c.bytes.find('\x1a');
        // The tail starts with the Ctrl-Z itself: "ab\x1a" followed by "cd\r\n" loads "ab" and
        // keeps the Ctrl-Z, "cd" and the line end. No case here comes near 751 lines, so a Ctrl-Z
        // is the only reason for a tail.
        EXPECT_EQ(session().table.tailBytes,
                  ctrlZ == std::string::npos ? "" : c.bytes.substr(ctrlZ));
        for (int i = session().table.lineCount; i < kSlotCount; ++i) {
            ASSERT_EQ(session().table.Catalogue[i].line, "") << "slot " << i;
        }
    }
}

TEST_F(CatalogueLoad, DataStopsAtCtrlZ) {
    resetState();
    loadFromBytes(session().table, "ab\r\n\x1azz\r\n");
    // A Ctrl-Z right after a line end adds no empty line: the count is 1, not 2.
    EXPECT_EQ(session().table.lineCount, 1);
    EXPECT_EQ(session().table.Catalogue[0].line, "ab");
    EXPECT_EQ(session().table.Catalogue[1].line, "");
}

// Both ends are included, so numberedLines(1, 750) gives 750 lines. Each has the form of a record
// line whose title, from column 6 on, carries its number; a test can therefore tell which line
// landed in which slot.
std::string numberedLines(int from, int to) {
    std::string bytes;
    for (int i = from; i <= to; ++i) bytes += "  1AB3Title " + std::to_string(i) + "\r\n";
    return bytes;
}

TEST_F(CatalogueLoad, At751LinesTheRestIsKeptRawAsTheTail) {
    // The sentinel line takes slot 0 and the 750 entries take slots 1 to 750, which fills the
    // table exactly. With nothing after the last line end, the tail must be empty.
    const std::string head = std::string(kSentinelLine) + "\r\n" + numberedLines(1, 750);

    loadFromBytes(session().table, head);
    EXPECT_EQ(session().table.lineCount, 751);
    EXPECT_EQ(session().table.Catalogue[750].line, "  1AB3Title 750");
    EXPECT_EQ(session().table.tailBytes, "");

    // The tail holds whatever follows, NULs, lone LFs and a Ctrl-Z included.
    using namespace std::string_literals;
    // The s suffix keeps the NUL and what follows it. The last line has no line end, so the Ctrl-Z
    // added below stands directly after "last".
    const std::string rest = numberedLines(751, 798) + "  2CD1x\0y\nz\r\n  3EF2last"s;
    // There is no reset between the loads of this test: each load has to replace the lines and the
    // tail of the one before. "\x1a" and "after" are separate literals because the a and the f
    // would be read as hex digits.
    loadFromBytes(session().table, head + rest +
                                       "\x1a"
                                       "after");
    EXPECT_EQ(session().table.lineCount, 751);
    EXPECT_EQ(session().table.Catalogue[750].line, "  1AB3Title 750");
    EXPECT_EQ(session().table.Catalogue[750].title, "Title 750");
    EXPECT_EQ(session().table.tailBytes, rest +
                                             "\x1a"
                                             "after");

    // A 751st line ended by CR alone: its line end is not part of the tail.
    loadFromBytes(session().table,
                  std::string(kSentinelLine) + "\r\n" + numberedLines(1, 749) + "last\rnext\r\n");
    EXPECT_EQ(session().table.Catalogue[750].line, "last");
    EXPECT_EQ(session().table.tailBytes, "next\r\n");
}

// A line and the columns the load must derive from it: volume from columns 0 to 2, type code from
// 3 and 4, rating from 5, title from 6 on. The ratings are small whole numbers, which a float
// holds exactly, so the test can compare them with EXPECT_EQ.
struct DeriveCase {
    std::string line;
    std::string volume;
    std::string typeCode;
    float ratingNumber;
    std::string ratingLabel;
    int titleLength;
    std::string title;
};

TEST_F(CatalogueLoad, DerivedColumns) {
    // A rating column that holds no digit counts as 0 and gets the label " -- ", while 7 and 9
    // keep their number but have no label. Trailing blanks belong to the title: "Two words " has
    // length 10.
    const std::vector<DeriveCase> cases = {
        {"  1AB3Title", "  1", "AB", 3, "PG13", 5, "Title"},
        {" 12CD0Two words ", " 12", "CD", 0, " -- ", 10, "Two words "},
        {"123EF1x", "123", "EF", 1, " G  ", 1, "x"},
        {"  4GH2", "  4", "GH", 2, " PG ", 0, ""},
        {"  5IJ4R", "  5", "IJ", 4, " R  ", 1, "R"},
        {"  6KL5N", "  6", "KL", 5, "NC17", 1, "N"},
        {"  7MN7Seven", "  7", "MN", 7, "", 5, "Seven"},
        {"  8OP9", "  8", "OP", 9, "", 0, ""},
        {"  9QR Blank", "  9", "QR", 0, " -- ", 5, "Blank"},
        {"  9QRxLetter", "  9", "QR", 0, " -- ", 6, "Letter"},
        {"  9QR-Minus", "  9", "QR", 0, " -- ", 5, "Minus"},
        // Shorter than a record line: no negative counts, the fields there are.
        {"  6KL", "  6", "KL", 0, " -- ", 0, ""},
        {"  6K", "  6", "K", 0, " -- ", 0, ""},
        {"ab", "ab", "", 0, " -- ", 0, ""},
        {"", "", "", 0, " -- ", 0, ""},
    };
    std::string bytes = std::string(kSentinelLine) + "\r\n";
    // Each line is closed by a CR of its own, and the empty case depends on it: it comes last, and
    // without that CR it would not be a line at all.
    for (const DeriveCase& c : cases) bytes += c.line + "\r";
    loadFromBytes(session().table, bytes);
    // ASSERT, because the loop below takes case i from slot i + 1, the sentinel line being in slot
    // 0; with another count every comparison would be off.
    ASSERT_EQ(session().table.lineCount, static_cast<int>(cases.size()) + 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const DeriveCase& c = cases[i];
        const Slot& s = session().table.Catalogue[i + 1];
        SCOPED_TRACE("line \"" + c.line + "\"");
        EXPECT_EQ(std::string_view(s.line), c.line);
        EXPECT_EQ(s.volume, c.volume);
        EXPECT_EQ(s.typeCode, c.typeCode);
        EXPECT_EQ(s.ratingNumber, c.ratingNumber);
        EXPECT_EQ(s.ratingLabel, c.ratingLabel);
        EXPECT_EQ(s.titleLength, c.titleLength);
        EXPECT_EQ(std::string_view(s.title), c.title);
    }
    // The sentinel line and the slots after the last line are never derived.
    for (int i : {0, session().table.lineCount, kLastSlot}) {
        const Slot& s = session().table.Catalogue[i];
        EXPECT_EQ(s.volume, "") << i;
        EXPECT_EQ(s.typeCode, "") << i;
        EXPECT_EQ(s.ratingLabel, "") << i;
        EXPECT_EQ(s.title, "") << i;
        EXPECT_EQ(s.titleLength, 0) << i;
    }
}

// The first line is the sentinel's, whatever it holds, unless it is an
// entry's record line; the file itself is not changed by the load.
TEST_F(CatalogueLoad, FirstLineIsTheSentinelUnlessItIsAnEntry) {
    using namespace std::string_literals;
    struct Case {
        std::string first;
        bool entry;
    };
    // A first line is an entry when its first three columns give a number other than 0 and column
    // 5 is a digit. "   SF3No volume" fails on the volume and "  1SF" has no column 5, while " -2
    // 0Minus" passes with volume -2, a blank type code and rating 0.
    const std::vector<Case> cases = {
        {"  000000Begin", false},   {"", false},
        {"My tapes", false},        {"  0SF3Volume 0", false},
        {"   SF3No volume", false}, {"  1SFxNo rating digit", false},
        {"  1SF", false},           {"  1SF3Alien", true},
        {"  1SF3", true},           {"123dr7Seven", true},
        {" -2  0Minus", true},      {"1.5SF1Half", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        resetState();
        const std::string bytes = c.first + "\r\n  2DR4Heat\r\n";
        writeFileBytes("videos.dat", bytes);
        EXPECT_TRUE(loadCatalogue(session().table).ok());
        const std::vector<std::string> entries =
            c.entry ? std::vector<std::string>{c.first, "  2DR4Heat"}
                    : std::vector<std::string>{"  2DR4Heat"};
        // Before a first line that is an entry the table gets a sentinel line of its own, so the
        // entry moves to slot 1 and three lines come from a file of two. Otherwise the first line
        // stays in slot 0 as it was read.
        std::vector<std::string> lines = {c.entry ? std::string(kSentinelLine) : c.first};
        lines.insert(lines.end(), entries.begin(), entries.end());
        EXPECT_EQ(loadedLines(), lines);
        EXPECT_EQ(session().table.Catalogue[0].title, "");
        EXPECT_EQ(session().table.Catalogue[1].line, entries[0]);
        // substr(6) throws on a text shorter than 6. The shortest entry here, "  1SF3", is exactly
        // that long and gives the empty title.
        EXPECT_EQ(session().table.Catalogue[1].title, std::string_view(entries[0]).substr(6));
        EXPECT_EQ(readFileBytes("videos.dat"), bytes);
    }
}

// A file of 751 lines whose first is an entry: the sentinel line and 750 of
// them fill the table, and the last is kept with the tail.
TEST_F(CatalogueLoad, AFirstEntryLineInAFullFileLeavesItsLastLineToTheTail) {
    resetState();
    // The added sentinel line pushes each entry one slot on: entry 750 takes slot 750, and entry
    // 751 goes to the tail with its line end, ahead of the Ctrl-Z.
    loadFromBytes(session().table, numberedLines(1, 751) + "\x1a" + "after");
    EXPECT_EQ(session().table.lineCount, 751);
    EXPECT_EQ(session().table.Catalogue[0].line, kSentinelLine);
    EXPECT_EQ(session().table.Catalogue[1].line, "  1AB3Title 1");
    EXPECT_EQ(session().table.Catalogue[750].line, "  1AB3Title 750");
    EXPECT_EQ(session().table.tailBytes, "  1AB3Title 751\r\n\x1a" + std::string("after"));
}

TEST_F(CatalogueLoad, MissingFileIsCreatedWithTheSentinelLineAlone) {
    EXPECT_TRUE(loadCatalogue(session().table).ok());
    // Spelled out instead of taken from kSentinelLine, so a change to the bytes written to disk
    // shows here.
    EXPECT_EQ(readFileBytes("videos.dat"), "  000000Begin\r\n");
    EXPECT_EQ(session().table.lineCount, 1);
    EXPECT_EQ(session().table.Catalogue[0].line, "  000000Begin");
    EXPECT_EQ(session().table.Catalogue[1].line, "");
    EXPECT_FALSE(std::filesystem::exists(kTemporaryFile));
}

// A file that is there but holds no lines is a valid, empty catalogue. Only a missing file gets
// the sentinel line written; here lineCount stays 0 and the bytes on disk stay as they were.
TEST_F(CatalogueLoad, FileWithoutDataIsNotRepaired) {
    for (const std::string bytes : {"", "\x1a  000000Begin\r\n"}) {
        resetState();
        writeFileBytes("videos.dat", bytes);
        EXPECT_TRUE(loadCatalogue(session().table).ok());
        EXPECT_EQ(session().table.lineCount, 0);
        EXPECT_EQ(readFileBytes("videos.dat"), bytes);
    }
}

// The state a save leaves when it is cut off after moving the old file aside. Creating a new
// catalogue here would hide the user's entries, so the backup must become videos.dat again and its
// own name must be gone.
TEST_F(CatalogueLoad, BackupWithoutCatalogueIsRestoredNotReplaced) {
    const std::string old = "  000000Begin\r\n  1AB3Kept\r\n";
    writeFileBytes("viddat.bak", old);
    EXPECT_TRUE(loadCatalogue(session().table).ok());
    EXPECT_EQ(readFileBytes("videos.dat"), old);
    EXPECT_FALSE(std::filesystem::exists("viddat.bak"));
    EXPECT_EQ(session().table.lineCount, 2);
    EXPECT_EQ(session().table.Catalogue[1].title, "Kept");
}

// With both files there the catalogue wins, and the backup must be neither loaded nor removed.
TEST_F(CatalogueLoad, BackupBesideTheCatalogueIsLeftAlone) {
    writeFileBytes("videos.dat", "  000000Begin\r\n  1AB3Current\r\n");
    writeFileBytes("viddat.bak", "  000000Begin\r\n  1AB3Older\r\n");
    EXPECT_TRUE(loadCatalogue(session().table).ok());
    EXPECT_EQ(session().table.Catalogue[1].title, "Current");
    EXPECT_EQ(readFileBytes("viddat.bak"), "  000000Begin\r\n  1AB3Older\r\n");
}

// Runs the load expecting it to fail; gives the failure.
std::string loadFailure() {
    if (const Status loaded = loadCatalogue(session().table); !loaded) {
        // A failed load must leave no lines behind. This holds only if the table was empty before
        // the call, so callers start from a fresh state.
        EXPECT_EQ(session().table.lineCount, 0) << "the load went on after the failure";
        return loaded.message();
    }
    // ADD_FAILURE and EXPECT are used because the fatal ASSERT forms cannot stand in a function
    // that returns a value. The empty string returned next makes the caller's own comparison fail
    // too.
    ADD_FAILURE() << "the load did not fail";
    return {};
}

// The names in the folder, sorted.
std::vector<std::string> folderNames() {
    std::vector<std::string> names;
    // The iterator gives names in no fixed order, hence the sort. It lists a dangling link like
    // any other name, which the link tests rely on.
    for (const auto& e : std::filesystem::directory_iterator(".")) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(CatalogueLoad, ABackupThatIsNotAFileIsNeverRestoredFrom) {
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* kind;
    };
    const std::vector<Case> cases = {
        {"a directory", [] { std::filesystem::create_directory("viddat.bak"); }, "a directory"},
        {"a dangling link", [] { std::filesystem::create_symlink("gone.dat", "viddat.bak"); },
         "a symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before made. remove_all takes the link itself and not its target,
        // and does nothing when the name is absent, as in the first round.
        std::filesystem::remove_all("viddat.bak");
        testing::installScriptedTerminal();
        c.make();
        const std::string message = loadFailure();
        EXPECT_EQ(message,
                  std::string("videos.dat is missing, and viddat.bak, which could hold the "
                              "catalogue, is ") +
                      c.kind + ". Move it away to start a new catalogue.");
        // The refused backup must be the only name left: no new videos.dat and no temporary file
        // beside it.
        EXPECT_EQ(folderNames(), std::vector<std::string>{"viddat.bak"});
    }
}

TEST_F(CatalogueLoad, ALinkToNothingIsRefusedAndNothingIsCreated) {
    // The target need not exist for the link to be made. To a check that follows links, videos.dat
    // looks missing, yet creating a catalogue here would hide that the drive is absent.
    std::filesystem::create_symlink("/media/tapes-drive/videos.dat", "videos.dat");
    EXPECT_EQ(loadFailure(),
              "videos.dat is a link to /media/tapes-drive/videos.dat, which does not exist (is its "
              "drive mounted?). Nothing was created.");
    EXPECT_EQ(folderNames(), std::vector<std::string>{"videos.dat"});
    // The name alone could also belong to a new ordinary file put in the link's place; is_symlink
    // looks at the link itself and tells them apart.
    EXPECT_TRUE(std::filesystem::is_symlink("videos.dat"));
}

TEST_F(CatalogueLoad, ALinkWhoseTargetASaveCutOffLeftInItsBackupIsRestoredThere) {
    // A file system without hard links: the save moved the target aside,
    // under the target's backup name, or (before companions followed the
    // file) the link's, which the lock's holder picks up.
    for (const char* backup : {"synced/tapes.dat.bak", "synced/viddat.bak"}) {
        SCOPED_TRACE(backup);
        resetState();
        std::filesystem::remove_all("synced");
        // Takes away the link of the round before, not its target; create_symlink below throws if
        // the name is still there.
        std::filesystem::remove("videos.dat");
        std::filesystem::create_directory("synced");
        const std::string old = "  000000Begin\r\n  1AB3Kept\r\n";
        writeFileBytes(backup, old);
        // A relative target counts from the link's own folder. It does not exist yet, so the link
        // dangles until the load has restored the backup.
        std::filesystem::create_symlink("synced/tapes.dat", "videos.dat");
        // The lock comes before the load, as the backup under the link's name is left to whoever
        // holds it.
        EXPECT_TRUE(lockCatalogue().ok());
        EXPECT_TRUE(loadCatalogue(session().table).ok());
        EXPECT_EQ(readFileBytes("synced/tapes.dat"), old);
        // The restore has to go to the link's target. Renaming the backup onto videos.dat would
        // give the right lines too, but would replace the link by a file.
        EXPECT_TRUE(std::filesystem::is_symlink("videos.dat"));
        EXPECT_FALSE(std::filesystem::exists(backup));
        EXPECT_EQ(session().table.Catalogue[1].title, "Kept");
    }
}

TEST_F(CatalogueLoad, DirectoryNamedVideosDatEndsTheProgram) {
    std::filesystem::create_directory("videos.dat");
    const std::string message = loadFailure();
    // Only the file's name and the system's reason are checked, so the rest of the message may
    // change.
    EXPECT_NE(message.find("videos.dat"), std::string::npos) << message;
    EXPECT_NE(message.find("Is a directory"), std::string::npos) << message;
}

TEST_F(CatalogueLoad, OpenAndReadErrorsEndTheProgramNamingTheReason) {
    writeFileBytes("videos.dat", "  000000Begin\r\n  1AB3Title\r\n");
    const FileOps real = systemFileOps();

    fileOps().openFile = [](const char*, int, mode_t) {
        errno = EACCES;
        return -1;
    };
    std::string message = loadFailure();
    EXPECT_EQ(message, "Could not open videos.dat: Permission denied");

    // Puts the real open back, since the next part must get past it to reach the failing read.
    useSystemFileOps();
    resetState();
    bool failed = false;
    // The first call really reads at most 4 bytes and the next one fails. A load that took those
    // bytes for the whole file would find a line in them, which loadFailure would report.
    fileOps().readFile = [&](int fd, void* buf, size_t n) -> ssize_t {
        if (!failed) {
            failed = true;
            return real.readFile(fd, buf, n < 4 ? n : 4);  // part of it, then the error
        }
        errno = EIO;
        return -1;
    };
    message = loadFailure();
    EXPECT_EQ(message, "Could not read videos.dat: Input/output error");
    // The file the load could not read is untouched.
    EXPECT_EQ(readFileBytes("videos.dat"), "  000000Begin\r\n  1AB3Title\r\n");
}

// A signal to end that arrives while the file is read (here: during the
// read itself) ends the program from within the load, before the menu is
// drawn, and the file stays as it was.
TEST_F(CatalogueLoad, AnEndAskedForDuringTheLoadIsTakenThere) {
    std::string file = "  000000Begin\r\n";
    for (int i = 1; i <= 300; ++i) file += "  1DR1Entry " + std::to_string(i) + "\r\n";
    writeFileBytes("videos.dat", file);
    const FileOps real = systemFileOps();
    // Asks for the end and then reads as usual, so no error stops the load: it has to notice the
    // request by itself.
    fileOps().readFile = [&](int fd, void* buf, size_t n) -> ssize_t {
        requestEnd(kExitTerminate);
        return real.readFile(fd, buf, n);
    };
    EXPECT_EQ(testing::runScripted(), kExitTerminate);
    // The exit code alone would be the same if the program had drawn the menu first and ended
    // there, so the screen is searched too.
    EXPECT_EQ(testing::screenDump().find("MENU"), std::string::npos) << testing::screenDump();
    EXPECT_EQ(readFileBytes("videos.dat"), file);
}

TEST_F(CatalogueLoad, FullDiskWhileCreatingLeavesNoPartialCatalogue) {
    const FileOps real = systemFileOps();
    int calls = 0;
    // The first write really puts 6 bytes on the disk and the next reports it full, so a cut-off
    // file exists when the failure comes. Both the final and the temporary name must be gone
    // afterwards.
    fileOps().writeFile = [&](int fd, const void* buf, size_t n) -> ssize_t {
        if (calls++ == 0) return real.writeFile(fd, buf, n < 6 ? n : 6);
        errno = ENOSPC;
        return -1;
    };
    const std::string message = loadFailure();
    EXPECT_EQ(message, "Could not create videos.dat: No space left on device");
    EXPECT_FALSE(std::filesystem::exists("videos.dat"));
    EXPECT_FALSE(std::filesystem::exists(kTemporaryFile));

    // Once there is room, the next start creates it.
    useSystemFileOps();
    // Nothing is reset before this second load, so a failed one must also leave the state fit for
    // another try.
    EXPECT_TRUE(loadCatalogue(session().table).ok());
    EXPECT_EQ(readFileBytes("videos.dat"), "  000000Begin\r\n");
}

TEST_F(CatalogueLoad, UnreadableFileEndsTheProgram) {
    writeFileBytes("videos.dat", "  000000Begin\r\n");
    ASSERT_EQ(chmod("videos.dat", 0), 0);
    // Opens the folder to every user, so that the mode of the file is the only thing that can
    // refuse the load.
    ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
    // Root may read a file whatever its mode, so the load runs without those rights. The number
    // tells the outcomes apart: 0 for the expected message, 2 for another message, 3 for a load
    // that succeeded.
    const int result = runUnprivileged([] {
        const Status loaded = loadCatalogue(session().table);
        if (loaded) return 3;
        return loaded.message() == "Could not open videos.dat: Permission denied" ? 0 : 2;
    });
    EXPECT_EQ(result, 0);
    // Readable again, so that an ordinary user's test can look.
    ASSERT_EQ(chmod("videos.dat", 0644), 0);
    EXPECT_EQ(readFileBytes("videos.dat"), "  000000Begin\r\n");
}

}  // namespace
}  // namespace korvanel
