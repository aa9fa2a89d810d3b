// The CSV export and import, called in-process in a temporary directory:
// the exact CSV an export writes, round trips that give back every record
// line byte for byte, each refusal with its line and reason and the
// catalogue untouched after it, the forms an import accepts, and the room
// left in the table.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/fileops.h"
#include "console/cp437.h"
#include "console/textrules.h"
#include "menu/session.h"
#include "support/command_output.h"
#include "support/scripted_terminal.h"

namespace korvanel {
namespace {

using testing::catalogueOf;
using testing::readFileBytes;
using testing::TempDir;
using testing::writeFileBytes;

namespace fs = std::filesystem;

// Drives the export and import commands on real files and judges them by status, output streams
// and the bytes left in videos.dat. A record line goes by position: three characters of volume,
// two of code, one for the rating, then the title; the helpers build such lines and matching CSV.
// Tests that need a fault, or another program at a set moment, replace a function in the shared
// fileOps() table and call useSystemFileOps() before they check anything, so that a failed check
// cannot leave the replacement to later tests. Round trips join both commands through one CSV
// file.
const std::string& kSentinel = testing::kSentinelLine;

using Outcome = testing::CommandOutcome;

// Takes the command as a pointer, so one test can loop over import and export alike. The call
// stays in this process, which is why functions replaced in fileOps() act on it.
Outcome run(int (*command)(const std::string&), const std::string& path) {
    return testing::capturedCommand([&] { return command(path); });
}

// A catalogue file of the sentinel and these record lines.

std::vector<std::string> numberedLines(int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) lines.push_back("  1AB3Title " + std::to_string(i));
    return lines;
}

std::string importCsv(int rows) {
    std::string csv = "volume,code,rating,title\r\n";
    // Row i stands on line i + 1, behind the header; the room test's line numbers rest on that. R
    // is stored as 4, so row 1 becomes the record line "  2CD4New 1".
    for (int i = 1; i <= rows; ++i) csv += "2,CD,R,New " + std::to_string(i) + "\r\n";
    return csv;
}

TEST(CsvExport, WritesEveryEntryAsTheScreenShowsIt) {
    TempDir dir;
    // One line for each way a field can come out: a title with a comma, one with quotes, none at
    // all, glyphs outside ASCII, a rating digit without a label, a rating that is no digit, and
    // blanks around a title.
    const std::string catalogue = catalogueOf({
        "  7SF3Alien",
        " 12DR2Heat, the Movie",
        "123CO0Say \"Hi\"",
        "  4AC1",
        "  5HO5Caf\x82 \x01\xDB",
        "  6xx7Odd",
        "  9SFxLetter",
        "  8DR4 Spaced ",
    });
    writeFileBytes("videos.dat", catalogue);
    const Outcome r = run(testing::exportFile, "out.csv");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The entry column counts from 1 without the sentinel. Ratings 1 to 5 get their labels, 7
    // stays a digit, and 0 and x both leave the field empty. Only fields with a comma or a quote
    // are quoted here; the blanks around Spaced are kept without. Bytes 01 and DB appear as their
    // code page 437 glyphs, U+263A and U+2588.
    EXPECT_EQ(readFileBytes("out.csv"),
              "entry,volume,code,rating,title\r\n"
              "1,7,SF,PG13,Alien\r\n"
              "2,12,DR,PG,\"Heat, the Movie\"\r\n"
              "3,123,CO,,\"Say \"\"Hi\"\"\"\r\n"
              "4,4,AC,G,\r\n"
              "5,5,HO,NC17,Caf\u00e9 \u263a\u2588\r\n"
              "6,6,xx,7,Odd\r\n"
              "7,9,SF,,Letter\r\n"
              "8,8,DR,R, Spaced \r\n");
    EXPECT_EQ(readFileBytes("videos.dat"), catalogue);

    // Without a file, and with "-", the same CSV goes to standard output.
    const Outcome toStdout = run(testing::exportFile, "-");
    EXPECT_EQ(toStdout.status, 0);
    EXPECT_EQ(toStdout.out, readFileBytes("out.csv"));
}

TEST(CsvExport, RefusesWhatItCannotReadOrMustNotWrite) {
    TempDir dir;
    // A missing catalogue is not created.
    Outcome r = run(testing::exportFile, "-");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "korvanel: Could not read videos.dat: No such file or directory\n");
    EXPECT_FALSE(fs::exists("videos.dat"));

    // The catalogue itself, under any name, is never the export's target;
    // nor are the save's own files, when a link leads to them while they are
    // not there: the next save would delete what the export wrote.
    const std::string catalogue = catalogueOf({"  7SF3Alien"});
    writeFileBytes("videos.dat", catalogue);
    fs::create_symlink("videos.dat", "link.csv");
    fs::create_symlink("viddat.bak", "backup.csv");
    fs::create_symlink("videos.dat.tmp", "temporary.csv");
    fs::create_symlink("backup.csv", "chain.csv");
    // Three of these links lead to a file that does not exist yet, chain.csv by way of a second
    // link. Comparing the target with files already there would miss them, so the links have to be
    // followed by name.
    for (const char* target :
         {"videos.dat", "./videos.dat", "link.csv", "backup.csv", "temporary.csv", "chain.csv"}) {
        SCOPED_TRACE(target);
        r = run(testing::exportFile, target);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("korvanel: Cannot export to ") + target +
                             ": it is the catalogue's own file\n");
        EXPECT_EQ(readFileBytes("videos.dat"), catalogue);
        // Opening a dangling link for writing would create the file at its end, so its absence
        // shows that the refusal came before any such open.
        EXPECT_FALSE(fs::exists("viddat.bak"));
        EXPECT_FALSE(fs::exists("videos.dat.tmp"));
    }

    r = run(testing::exportFile, "no-such-dir/out.csv");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "korvanel: Cannot export to no-such-dir/out.csv: No such file or directory\n");

    // A file that takes no bytes is an error, not a write to try for ever.
    fileOps().writeFile = [](int, const void*, size_t) -> ssize_t { return 0; };
    // The replacement takes no bytes and sets no errno, so the Input/output error expected here
    // has to come from the code that calls it.
    r = run(testing::exportFile, "stuck.csv");
    useSystemFileOps();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "korvanel: Could not write stuck.csv: Input/output error\n");
}

// A reader while the export writes finds the whole earlier export, never
// part of the new one; through a link the file at its end is replaced and
// the link kept, with the file's permissions; nothing else is left behind.
TEST(CsvExport, AReaderMeanwhileFindsTheWholeOldFileThenTheWholeNewOne) {
    TempDir dir;
    // The export gets a directory of its own, so that counting its files at the end shows whether
    // a temporary file was left beside out.csv.
    fs::create_directory("kept");
    writeFileBytes("videos.dat", catalogueOf(numberedLines(700)));
    ASSERT_EQ(run(testing::exportFile, "kept/out.csv").status, 0);
    const std::string before = readFileBytes("kept/out.csv");
    fs::permissions("kept/out.csv", fs::perms(0640));
    fs::create_symlink("kept/out.csv", "link.csv");
    // The second export has 20 entries where the first had 700, so a look at any part of the new
    // file cannot pass for the old one.
    writeFileBytes("videos.dat", catalogueOf(numberedLines(20)));

    std::vector<std::string> seen;
    // Taken before the replacement below, which still needs the real write to move its bytes.
    const auto write = fileOps().writeFile;
    // Each call writes half of what it is offered, so the export must go on with the rest: 8 bytes
    // go as 4, 2, 1 and 1. The look after each write, the last one included, comes before the new
    // file takes its name, and must therefore find the old export.
    fileOps().writeFile = [&](int fd, const void* buf, size_t n) {
        // Half now, a look as another program would take it, the rest later.
        const ssize_t done = write(fd, buf, n > 1 ? n / 2 : n);
        seen.push_back(readFileBytes("link.csv"));
        return done;
    };
    const Outcome r = run(testing::exportFile, "link.csv");
    useSystemFileOps();
    EXPECT_EQ(r.status, 0) << r.err;
    // Without a single look the loop below would pass and prove nothing.
    ASSERT_FALSE(seen.empty());
    for (const std::string& look : seen) EXPECT_EQ(look, before);
    const std::string after = readFileBytes("kept/out.csv");
    EXPECT_TRUE(after.ends_with("20,1,AB,PG13,Title 20\r\n"));
    // A rename onto link.csv itself would put a plain file where the link was, and a new file
    // would have its own permissions instead of the 0640 set above.
    EXPECT_TRUE(fs::is_symlink("link.csv"));
    EXPECT_EQ(fs::status("kept/out.csv").permissions(), fs::perms(0640));
    EXPECT_EQ(std::distance(fs::directory_iterator("kept"), fs::directory_iterator()), 1);
}

// The folder's files but the lock file, which stays from the first start.
std::vector<std::string> names(const fs::path& dir) {
    // An import creates the lock file even when it then refuses the CSV, so lists taken before and
    // after it would differ by that name alone.
    return testing::namesIn(dir, "videos.dat.lock");
}

// Export in one directory, import into an empty one: the same record lines.
void expectRoundTrip(const std::vector<std::string>& lines) {
    TempDir from;
    writeFileBytes("videos.dat", catalogueOf(lines));
    // The full path is needed because the second TempDir becomes the current directory. The first
    // must live until the end of the function, as it holds the CSV the import reads.
    const fs::path csv = from.path / "all.csv";
    ASSERT_EQ(run(testing::exportFile, csv.string()).status, 0);
    TempDir to;
    const Outcome r = run(testing::importFile, csv.string());
    ASSERT_EQ(r.status, 0) << r.err;
    // The message is built with "entries", so callers must pass more than one line; a single one
    // would be reported as "1 entry".
    EXPECT_EQ(r.out, "Imported " + std::to_string(lines.size()) + " entries into videos.dat.\n");
    EXPECT_EQ(readFileBytes("videos.dat"), catalogueOf(lines));
}

// Catalogues as hand edits leave them: the export writes what a save would
// write, and the import takes every row of it back, whatever the line ends
// and however long the title.
TEST(CsvRoundTrip, GivesBackWhatASaveWouldWriteForCataloguesEditedByHand) {
    struct Case {
        const char* name;
        std::string catalogue;
        std::vector<std::string> lines;  // the record lines the round trip gives
    };
    // With the six characters in front of it the title makes a record line of 32,768 bytes.
    const std::string longTitle(32762, 'x');
    // Each expected list holds clean record lines: whatever ended a line before, the saved one
    // ends in CR LF, and a line with nothing on it gives no entry.
    const std::vector<Case> cases = {
        {"a last line ended by a lone LF",
         kSentinel + "  1AB0One\r\n  2DR4City\n",
         {"  1AB0One", "  2DR4City"}},
        {"an empty last line", kSentinel + "  1AB0One\r\n\r\n", {"  1AB0One"}},
        {"an LF then a CR inside a line",
         kSentinel + "  3SF1Up\n\r  4AC2Down\r\n",
         {"  3SF1Up", "  4AC2Down"}},
        {"a title of 32,762 bytes",
         kSentinel + "  5HO5" + longTitle + "\r\n",
         {"  5HO5" + longTitle}},
        {"a rating with no label", kSentinel + "  6XX7Odd\r\n", {"  6XX7Odd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir from;
        writeFileBytes("videos.dat", c.catalogue);
        const fs::path csv = from.path / "all.csv";
        const Outcome exported = run(testing::exportFile, csv.string());
        ASSERT_EQ(exported.status, 0) << exported.err;
        TempDir to;
        const Outcome imported = run(testing::importFile, csv.string());
        ASSERT_EQ(imported.status, 0) << imported.err;
        EXPECT_EQ(readFileBytes("videos.dat"), catalogueOf(c.lines));
    }
}

// An entry whose row an import would refuse is named with the reason, and
// nothing is written: not the file, not standard output.
TEST(CsvExport, NamesTheEntriesAnImportCouldNotTakeBackAndWritesNothing) {
    TempDir dir;
    // The second line is too short to have a code and its volume is no number, so it gives two
    // reasons; the third has volume 0. The good entries around them show that they are numbered by
    // place in the catalogue, not among the bad ones.
    writeFileBytes("videos.dat", catalogueOf({"  7SF3Alien", "ab", "  0CO1Zero", "  8DR4Fine"}));
    for (const char* target : {"out.csv", "-"}) {
        SCOPED_TRACE(target);
        const Outcome r = run(testing::exportFile, target);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "entry 2: volume: there must be a volume number other than 0 (found \"ab\")\n"
                  "entry 2: code: \"\" is not exactly two characters\n"
                  "entry 3: volume: there must be a volume number other than 0 (found \"0\")\n"
                  "korvanel: nothing was exported: an import could not take these entries "
                  "back.\n");
        EXPECT_FALSE(fs::exists("out.csv"));
    }
}

TEST(CsvRoundTrip, GivesBackTheRecordLinesByteForByte) {
    // Every byte a title can hold, a few at a time.
    std::vector<std::string> glyphs;
    std::string title;
    for (int b = 1; b < 256; ++b) {
        // CR and LF would end the record line and byte 26 the data of the file, so a title cannot
        // hold them. That leaves 252 of the 255 bytes: twelve titles of 20, and the 12 bytes added
        // after the loop.
        if (b == '\r' || b == '\n' || b == 26) continue;
        title += static_cast<char>(b);
        if (title.size() == 20) {
            glyphs.push_back(" 42XY1" + title);
            title.clear();
        }
    }
    glyphs.push_back(" 42XY1" + title);
    // The literal is cut before the 2 because a hex escape takes every hex digit that follows it:
    // \xDB2 would be read as one escape.
    glyphs.push_back(
        "  3\x82\xDB"
        "2"
        "\x01\x7F");  // glyphs in the code as well
    expectRoundTrip(glyphs);

    // Separators and quotes stand in the code as well as in the title. "  1-,5," is volume 1, code
    // "-,", rating 5 and the title ",", so the export must quote two fields of that row.
    expectRoundTrip({"  7SF3Alien", " 12DR2Heat, the Movie", "123CO0Say \"Hi\", \"\"again\"\"",
                     "  4AC1", "  5AC0", "  6DR4  blanks around  ", "  1-,5,", "  8\"\"3\"",
                     "999ZZ5,"});

    // 750 entries are as many as the table takes, so this is the largest catalogue that can make
    // the trip.
    expectRoundTrip(numberedLines(750));
}

// Any row an import takes is loaded back as the fields it gave; any row it
// refuses leaves no catalogue behind.
TEST(CsvRoundTrip, EveryAcceptedRowLoadsBackAsItsFields) {
    // Accepted and refused values are mixed, so both branches of the loop get rows: 0, abc and
    // 1234 are refused, while " 5 " is taken without its blanks.
    const std::vector<std::string> volumes = {"7", "12", "007", " 5 ", "0", "abc", "1234", "-4"};
    const std::vector<std::string> ratings = {"",  "--",   "g", "PG", "pg13",
                                              "R", "NC17", "3", "6",  "x"};
    // Some pieces cannot be stored: the tab and the line feed are control characters, U+30A2 has
    // no character in code page 437, and U+25D9, U+266A and U+2192 stand for bytes 10, 13 and 26.
    const std::vector<std::string> pieces = {"a",      " ",      ",",      "\"",     "\u00e9",
                                             "\u263a", "\u25d9", "\u266a", "\u2192", "\u30a2",
                                             "\t",     "\n",     "Z",      "\u00a0", "\u2302"};
    // The seed is fixed, and the choices use the generator's plain output with a remainder instead
    // of a library distribution, so every run tries the same 300 rows.
    std::mt19937 rng(20261223);
    const auto text = [&](std::size_t most) {
        std::string t;
        // Gives from 0 to most pieces. A piece is one character but may be several bytes, so
        // text(3) yields codes of 0 to 3 characters, of which only those of exactly two can be
        // accepted.
        for (std::size_t n = rng() % (most + 1); n > 0; --n) t += pieces[rng() % pieces.size()];
        return t;
    };
    const auto quoted = [](const std::string& field) {
        std::string q = "\"";
        // Titles and codes may hold commas, quotes and line feeds, so both are quoted in every row
        // and their own quotes doubled; the volume and rating lists need no quoting.
        for (char c : field) q += c == '"' ? std::string("\"\"") : std::string(1, c);
        return q + "\"";
    };
    TempDir dir;
    for (int round = 0; round < 300; ++round) {
        const std::string volume = volumes[rng() % volumes.size()];
        const std::string code = text(3);
        const std::string rating = ratings[rng() % ratings.size()];
        const std::string title = text(6);
        const std::string csv = "title,code,volume,rating\r\n" + quoted(title) + "," +
                                quoted(code) + "," + volume + "," + rating + "\r\n";
        SCOPED_TRACE(csv);
        // Removes what an accepted row of an earlier round left, so that a refused one can be seen
        // to create no catalogue.
        fs::remove("videos.dat");
        writeFileBytes("in.csv", csv);
        const Outcome r = run(testing::importFile, "in.csv");
        if (r.status != 0) {
            EXPECT_NE(r.err, "");
            EXPECT_FALSE(fs::exists("videos.dat"));
            continue;
        }
        const SessionScope scope;
        loadFromBytes(session().table, readFileBytes("videos.dat"));
        ASSERT_EQ(session().table.lineCount, 2);
        const Slot& s = session().table.Catalogue[1];
        std::string trimmedVolume = volume;
        std::erase(trimmedVolume, ' ');
        // The volume is stored at the right of its three characters: " 5 " becomes "  5", and 007
        // stays as it is. The subtraction needs a trimmed volume of at most three characters,
        // which holds because longer ones are refused above.
        EXPECT_EQ(std::string(s.volume),
                  std::string(3 - trimmedVolume.size(), ' ') + trimmedVolume);
        // The stored code is in code page 437, so it is turned back into UTF-8 before it is
        // compared, and lower-case letters are expected as capitals. The title further down keeps
        // its case.
        EXPECT_EQ(cp437::glyphText(s.typeCode), upperCase(code));
        const std::map<std::string, float> digits = {{"", 0},     {"--", 0}, {"g", 1},    {"PG", 2},
                                                     {"pg13", 3}, {"R", 4},  {"NC17", 5}, {"3", 3}};
        ASSERT_TRUE(digits.count(rating)) << "accepted the rating " << rating;
        EXPECT_EQ(s.ratingNumber, digits.at(rating));
        EXPECT_EQ(cp437::glyphText(s.title.view()), title);
        // Stops at the first bad round, so the report carries the one CSV in the trace and not
        // hundreds.
        if (HasFailure()) break;
    }
}

struct Refusal {
    // One CSV row in the first test below, the contents of a whole file in the second.
    std::string row;
    // For a row, one line per bad field without file name or line number, which the test adds; for
    // a whole file, the complete message.
    std::string reason;
};

TEST(CsvImport, RefusesEveryBadRowWithItsLineAndChangesNothing) {
    const std::vector<Refusal> refusals = {
        {"0,SF,3,Zero volume", "volume: there must be a volume number other than 0 (found \"0\")"},
        {"abc,SF,3,Letters", "volume: there must be a volume number other than 0 (found \"abc\")"},
        {",SF,3,Empty volume", "volume: there must be a volume number other than 0 (found \"\")"},
        {"1234,SF,3,Long", "volume: \"1234\" is longer than 3 characters"},
        {"7,s,3,Short code", "code: \"s\" is not exactly two characters"},
        {"7,sfx,3,Long code", "code: \"sfx\" is not exactly two characters"},
        {"7,SF,10,Rating 10",
         "rating: \"10\" is not G, PG, PG13, R, NC17, -- (or empty) or a digit 0 to 9"},
        {"7,SF,X,Rating X",
         "rating: \"X\" is not G, PG, PG13, R, NC17, -- (or empty) or a digit 0 to 9"},
        {"7,SF,2.5,Rating 2.5",
         "rating: \"2.5\" is not G, PG, PG13, R, NC17, -- (or empty) or a digit 0 to 9"},
        {"7,SF,3,Kana \u30a2", "title: \"\u30a2\" (U+30A2) has no character in code page 437"},
        {"7,SF,3,\"Tab\there\"", "title: the control character U+0009 cannot be stored"},
        {"7,SF,3,\"Two\r\nlines\"", "title: the control character U+000D cannot be stored"},
        {"7,SF,3,Note \u266a",
         "title: \"\u266a\" stands for byte 13, which would end the record line in videos.dat"},
        {"7,SF,3,Arrow \u2192",
         "title: \"\u2192\" stands for byte 26, which would end the data of videos.dat"},
        {"7,SF,3,Line \u25d9 feed",
         "title: \"\u25d9\" stands for byte 10, which would end the record line in videos.dat"},
        {"7,SF,3", "3 fields where the header has 4"},
        {"7,SF,3,A,B", "5 fields where the header has 4"},
        {"0,s,X,\u30a2",
         "volume: there must be a volume number other than 0 (found \"0\")\n"
         "code: \"s\" is not exactly two characters\n"
         "rating: \"X\" is not G, PG, PG13, R, NC17, -- (or empty) or a digit 0 to 9\n"
         "title: \"\u30a2\" (U+30A2) has no character in code page 437"},
    };
    TempDir dir;
    const std::string catalogue = catalogueOf({"  7SF3Alien"});
    writeFileBytes("videos.dat", catalogue);
    // Good rows between the bad ones, and a bad row over two lines, so each
    // reason must carry the line its row starts on.
    std::string csv = "volume,code,rating,title\r\n\"5\",DR,R,Fine\r\n";
    std::vector<std::string> listed;
    int line = 3;
    for (const Refusal& r : refusals) {
        csv += r.row + "\r\n2,AC,G,Good\r\n";
        std::string reasons = r.reason;
        std::size_t start = 0;
        // Splits the reasons at their line feeds and gives each part the same line number. A
        // reason of one line skips the loop and is added whole after it.
        for (std::size_t end; (end = reasons.find('\n', start)) != std::string::npos;
             start = end + 1) {
            listed.push_back("in.csv:" + std::to_string(line) + ": " +
                             reasons.substr(start, end - start) + "\n");
        }
        listed.push_back("in.csv:" + std::to_string(line) + ": " + reasons.substr(start) + "\n");
        line += 2 + static_cast<int>(std::count(r.row.begin(), r.row.end(), '\n'));
    }
    // The first 20 problems, and how many more there are.
    ASSERT_EQ(listed.size(), 21u);
    std::string expected;
    for (std::size_t i = 0; i < 20; ++i) expected += listed[i];
    expected += "in.csv: and 1 more problem\n";
    writeFileBytes("in.csv", csv);
    // Taken after in.csv is written, so only files the import leaves behind can make a difference.
    const std::vector<std::string> before = names(dir.path);
    const Outcome r = run(testing::importFile, "in.csv");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, expected + "korvanel: nothing was imported; videos.dat is unchanged.\n");
    EXPECT_EQ(readFileBytes("videos.dat"), catalogue);
    EXPECT_EQ(names(dir.path), before) << "nothing is left beside the catalogue";
}

TEST(CsvImport, RefusesAFileThatIsNotTheCsvItNeeds) {
    const std::string quoteRule =
        ": not valid CSV: a quote inside a field that is not quoted, or text after a field's "
        "closing quote (a field holding quotes is quoted as a whole, its quotes doubled)";
    const std::string quoteOnLine2 = "in.csv:2" + quoteRule;
    const std::string quoteOnLine3 = "in.csv:3" + quoteRule;
    const std::vector<Refusal> files = {
        {"", "in.csv:1: no header row (it must name volume, code, rating and title)"},
        {"volume,code,title\r\n7,SF,Alien\r\n",
         "in.csv:1: the header row has no \"rating\" column (it must name volume, code, rating "
         "and title, separated by commas, semicolons or tabs)"},
        {"\r\n\r\ntitle,volume,code,rating,Title\r\nA,7,SF,3,B\r\n",
         "in.csv:3: the header row names the column \"title\" twice"},
        {"volume,code,rating,title\r7,SF,3,Alien\r0,SF,3,Lone CRs\r",
         "in.csv:3: volume: there must be a volume number other than 0 (found \"0\")"},
        {"volume,code,rating,title\r\n7,SF,3,\"Unclosed\r\n",
         "in.csv:2: not valid CSV: a quoted field is not closed"},
        {"volume,code,rating,title\r\n7,SF,3,Alien\r\n7,SF,3,Say \"Hi\"\r\n", quoteOnLine3},
        {"volume,code,rating,title\r\n7,SF,3,\"Alien\"x\r\n", quoteOnLine2},
    };
    for (const Refusal& f : files) {
        SCOPED_TRACE(f.row);
        TempDir dir;
        const std::string catalogue = catalogueOf({"  7SF3Alien"});
        writeFileBytes("videos.dat", catalogue);
        writeFileBytes("in.csv", f.row);
        const Outcome r = run(testing::importFile, "in.csv");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, f.reason + "\nkorvanel: nothing was imported; videos.dat is unchanged.\n");
        EXPECT_EQ(readFileBytes("videos.dat"), catalogue);
    }
    // Neither the CSV nor a catalogue exists here, so the failed import must also leave no
    // videos.dat.
    TempDir dir;
    const Outcome r = run(testing::importFile, "missing.csv");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "korvanel: Could not read missing.csv: No such file or directory\n");
    EXPECT_FALSE(fs::exists("videos.dat"));
}

TEST(CsvImport, AddsRowsBehindTheEntriesAsAddingTitlesDoes) {
    TempDir dir;
    writeFileBytes("videos.dat", catalogueOf({"  7SF3Alien", " 12DR2Heat"}));
    // A byte-order mark, LF line ends, columns in another order, names in
    // any case, a column that is ignored, every form of rating.
    writeFileBytes("in.csv",
                   "\xEF\xBB\xBFTitle,rating,entry,CODE, volume \n"
                   "One,pg13,99,sf,7\n"
                   "Two,--,,dr,12\n"
                   "Three,,,ac,007\n"
                   "Four, PG ,,co,-4\n"
                   "Five,nc-17,,Ho, 1 \n"
                   "Six,PG-13,,zz,\"3  \"\n"
                   "Caf\u00e9 \u263a,5,,\u00e9\u2588,8\n"
                   ",g,,ab,9");
    const Outcome r = run(testing::importFile, "in.csv");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Imported 8 entries into videos.dat.\n");
    EXPECT_EQ(r.err, "");
    // Volumes are moved to the right of their three characters, but 007 and -4 keep their form.
    // Plain letters in codes become capitals while é stays byte 82. An empty rating and -- are
    // both stored as 0. The entry numbers from the CSV are gone: the rows follow Heat in file
    // order.
    EXPECT_EQ(readFileBytes("videos.dat"),
              catalogueOf({"  7SF3Alien", " 12DR2Heat", "  7SF3One", " 12DR0Two", "007AC0Three",
                           " -4CO2Four", "  1HO5Five", "  3ZZ3Six",
                           "  8\x82\xDB"
                           "5Caf\x82 \x01",
                           "  9AB1"}));
}

TEST(CsvTransfer, AnImportIsRefusedWhileAnotherKorvanelHoldsTheCatalogueAndAnExportIsNot) {
    const struct {
        const char* name;
        int (*command)(const std::string&);
        const char* argument;
        bool refused;
    } commands[] = {{"import", testing::importFile, "in.csv", true},
                    {"export", testing::exportFile, "out.csv", false}};
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string catalogue = catalogueOf({"  7SF3Alien"});
        writeFileBytes("videos.dat", catalogue);
        writeFileBytes("in.csv", importCsv(1));
        // The lock as a running program holds it.
        const int held = ::open("videos.dat.lock", O_RDONLY | O_CREAT, 0644);
        ASSERT_GE(held, 0);
        // An flock lock belongs to the open file, not to the process, so the import's own open of
        // the lock file conflicts with this one although both are in the same program. LOCK_NB
        // makes a lock already held fail the test instead of hanging it.
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        // The lock is held by the test itself, so its own process number is the one the message
        // must name.
        const std::string pid = std::to_string(::getpid());
        const Outcome r = run(c.command, c.argument);
        ::close(held);
        EXPECT_EQ(readFileBytes("videos.dat"), catalogue);
        if (c.refused) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "korvanel: videos.dat is already open in another Korvanel (process " +
                                 pid + ").\n");
        } else {
            // Only reading: the file a save replaces whole by a rename.
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(readFileBytes("out.csv").find("Alien"), std::string::npos);
        }
    }
}

TEST(CsvImport, KeepsWhatAnotherProgramWroteWhileItRan) {
    TempDir dir;
    writeFileBytes("videos.dat", catalogueOf({"  7SF3Alien"}));
    writeFileBytes("in.csv", importCsv(1));
    const std::string edited = catalogueOf({"  7SF3Alien", "  8SF3Aliens"});
    // Another program puts a new videos.dat in place just after the import
    // has opened the old one to read it.
    const auto open = fileOps().openFile;
    // The real open comes first, so the import holds the old file while the name already leads to
    // the new one. It reads one entry, and saving from that would lose Aliens; it has to notice
    // the exchange before it replaces anything.
    fileOps().openFile = [&](const char* path, int flags, mode_t mode) {
        const int fd = open(path, flags, mode);
        if (std::string_view(path) == "videos.dat" && (flags & O_ACCMODE) == O_RDONLY) {
            writeFileBytes("other.tmp", edited);
            fs::rename("other.tmp", "videos.dat");
        }
        return fd;
    };
    const Outcome r = run(testing::importFile, "in.csv");
    useSystemFileOps();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "korvanel: videos.dat was changed by another program while the import ran. "
              "Nothing was imported.\n");
    EXPECT_EQ(readFileBytes("videos.dat"), edited);
}

TEST(CsvImport, GivesAnEmptyOrMissingCatalogueItsSentinelLine) {
    // A missing file and an empty one must end in the same bytes, although only one of them can be
    // opened.
    for (const bool exists : {false, true}) {
        SCOPED_TRACE(exists);
        TempDir dir;
        if (exists) writeFileBytes("videos.dat", "");
        writeFileBytes("in.csv", "volume,code,rating,title\r\n7,SF,3,Alien\r\n");
        const Outcome r = run(testing::importFile, "in.csv");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "Imported 1 entry into videos.dat.\n");
        EXPECT_EQ(readFileBytes("videos.dat"), catalogueOf({"  7SF3Alien"}));
    }
}

// Into a missing catalogue, videos.dat gets its name once, from the one
// save, already holding the entries: there is no moment at which a kill
// leaves a catalogue that was never saved. One that appears while the
// import runs is not overwritten.
TEST(CsvImport, CreatesAMissingCatalogueOnlyThroughItsSave) {
    TempDir dir;
    writeFileBytes("in.csv", "volume,code,rating,title\r\n7,SF,3,Alien\r\n");
    std::vector<std::string> named;  // what each rename onto videos.dat put there
    const auto rename = fileOps().renameFile;
    fileOps().renameFile = [&](const char* from, const char* to) {
        // Read before the rename, while the contents still have their old name. One element in the
        // list then means one rename, and its bytes show that the entry was already in the file.
        if (std::string(to) == "videos.dat") named.push_back(readFileBytes(from));
        return rename(from, to);
    };
    const Outcome r = run(testing::importFile, "in.csv");
    useSystemFileOps();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(named, std::vector<std::string>{catalogueOf({"  7SF3Alien"})});

    TempDir again;
    writeFileBytes("in.csv", "volume,code,rating,title\r\n7,SF,3,Alien\r\n");
    const auto open = fileOps().openFile;
    fileOps().openFile = [&](const char* path, int flags, mode_t mode) {
        // The save opens its temporary file only after the import has found no catalogue, so a
        // videos.dat made at this moment is one the import does not know of. The test for
        // existence keeps it from being written twice.
        if (std::string(path) == "videos.dat.tmp" && !fs::exists("videos.dat"))
            writeFileBytes("videos.dat", "  000000Begin\r\n  1AB0Typed meanwhile\r\n");
        return open(path, flags, mode);
    };
    const Outcome meanwhile = run(testing::importFile, "in.csv");
    useSystemFileOps();
    EXPECT_EQ(meanwhile.status, 1);
    EXPECT_EQ(readFileBytes("videos.dat"), "  000000Begin\r\n  1AB0Typed meanwhile\r\n");
    // The refused save must also take away the temporary file it had begun.
    EXPECT_FALSE(fs::exists("videos.dat.tmp"));
}

TEST(CsvImport, ChecksRoomForEveryRowFirst) {
    struct Case {
        int entries;
        int rows;
        std::string refusal;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {749, 1, ""},
        {0, 750, ""},
        {749, 2,
         "in.csv:3: no room: videos.dat holds 749 entries, and only 1 of these 2 rows fit in its "
         "750 (this is the first that does not)\n"},
        {750, 1,
         "in.csv:2: no room: videos.dat holds 750 entries, and this row does not fit in its 750\n"},
        {1, 750,
         "in.csv:751: no room: videos.dat holds 1 entry, and only 749 of these 750 rows fit in its "
         "750 (this is the first that does not)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.entries) + " + " + std::to_string(c.rows));
        TempDir dir;
        const std::string catalogue = catalogueOf(numberedLines(c.entries));
        writeFileBytes("videos.dat", catalogue);
        writeFileBytes("in.csv", importCsv(c.rows));
        const Outcome r = run(testing::importFile, "in.csv");
        if (c.refusal.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            std::vector<std::string> lines = numberedLines(c.entries);
            for (int i = 1; i <= c.rows; ++i) lines.push_back("  2CD4New " + std::to_string(i));
            EXPECT_EQ(readFileBytes("videos.dat"), catalogueOf(lines));
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err,
                      c.refusal + "korvanel: nothing was imported; videos.dat is unchanged.\n");
            // The rows that would have fitted are not added either: the import takes all of them
            // or none.
            EXPECT_EQ(readFileBytes("videos.dat"), catalogue);
        }
    }
}

}  // namespace
}  // namespace korvanel
