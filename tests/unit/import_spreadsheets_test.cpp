// The import and export as spreadsheets meet them, in-process: the files
// LibreOffice and gnumeric write (each encoding, separator, byte-order mark
// and ="..." cell), typographic characters taking their plain forms, the
// preview of --dry-run that changes nothing, the import of rows that are
// all entries already, and the cells export --spreadsheet protects.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/fileops.h"
#include "support/command_output.h"
#include "support/scripted_terminal.h"

namespace korvanel {
namespace {

using encodings::Encoding;
using testing::capturedCommand;
using testing::catalogueOf;
using testing::CommandOutcome;
using testing::readFileBytes;
using testing::TempDir;
using testing::writeFileBytes;

namespace fs = std::filesystem;

// Built from the source directory fixed at compile time, because the tests use relative names such
// as videos.dat in the working directory and the fixtures do not lie there.
const fs::path kFixtures = fs::path(KORVANEL_SOURCE_DIR) / "tests/fixtures/spreadsheets";

// Runs the import command in-process and returns its status, output and error text for comparison.
// The defaults give an ordinary import that appends UTF-8 rows, so a test names only the options
// it varies. The catalogue must be in place before the call.
CommandOutcome import(const std::string& file, bool replace = false, bool dryRun = false,
                      Encoding encoding = Encoding::Utf8) {
    return capturedCommand([&] {
        return importCommand(cli::ImportOptions{file, replace, dryRun, encoding});
    });
}

// The three rows of every fixture (see tests/fixtures/spreadsheets/README),
// as the import stores them.
const std::string kFixtureEntries =
    catalogueOf({"007SF2007", " 12DR4Caf\x82 Noir", "  5SF3Star Wars' A New Hope..."});

// Each row of the table pairs a file with the encoding asked for, the exact catalogue bytes
// expected and a fragment of the message. The fragment is enough because the bytes are compared in
// full. The Latin-1 file ends its third title in a question mark, so it expects entries of its
// own.
TEST(SpreadsheetFiles, EachFixtureImportsAsTheEntriesItHolds) {
    const struct {
        const char* file;
        Encoding encoding;
        std::string entries;  // the catalogue after the import
        const char* says;
    } cases[] = {
        {"libreoffice-windows-1252-semicolons.csv", Encoding::Windows1252, kFixtureEntries,
         "1 title took the plain forms"},
        {"libreoffice-formulas.csv", Encoding::Utf8, kFixtureEntries, "1 title took"},
        {"libreoffice-utf-16-tabs.csv", Encoding::Utf8, kFixtureEntries, "1 title took"},
        // UTF-16 is known by its mark whatever encoding is asked for.
        {"libreoffice-utf-16-tabs.csv", Encoding::Windows1252, kFixtureEntries, "1 title took"},
        // LibreOffice writes what Latin-1 lacks as a question mark.
        {"libreoffice-latin-1.csv", Encoding::Latin1,
         catalogueOf({"007SF2007", " 12DR4Caf\x82 Noir", "  5SF3Star Wars' A New Hope?"}),
         "Imported 3 entries"},
        {"gnumeric-utf-8-bom.csv", Encoding::Utf8, kFixtureEntries, "1 title took"},
        {"dos-cp437.csv", Encoding::Cp437, kFixtureEntries, "Imported 3 entries"},
        {"gnumeric-windows-1252-semicolons-formulas.csv", Encoding::Windows1252, kFixtureEntries,
         "1 title took"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " as " + std::string(encodings::nameOf(c.encoding)));
        // A new folder for each case: an import appends, so a catalogue left by the case before
        // would add its entries to the comparison.
        TempDir dir;
        writeFileBytes("videos.dat", catalogueOf({}));
        const CommandOutcome r = import((kFixtures / c.file).string(), false, false, c.encoding);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_EQ(readFileBytes("videos.dat"), c.entries);
    }
}

TEST(SpreadsheetFiles, AByteAnEncodingLacksIsNamedByItsLine) {
    TempDir dir;
    writeFileBytes("videos.dat", catalogueOf({}));
    writeFileBytes("in.csv", "volume;code;rating;title\r\n5;SF;PG;Caf\xE9\r\n6;SF;PG;\x81\r\n");
    const CommandOutcome r = import("in.csv", false, false, Encoding::Windows1252);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "korvanel: Could not read in.csv: line 3: byte 0x81 is not a character in "
              "windows-1252\n");
    // The row for volume 5 was readable, yet it is not stored either: one undecodable byte refuses
    // the whole file and leaves the catalogue as it was.
    EXPECT_EQ(readFileBytes("videos.dat"), catalogueOf({}));
}

TEST(SpreadsheetFiles, TypographicCharactersTakeTheirPlainFormsAndOthersAreRefused) {
    TempDir dir;
    writeFileBytes("videos.dat", catalogueOf({}));
    writeFileBytes("in.csv",
                   "volume,code,rating,title\r\n"
                   "1,SF,PG,\xE2\x80\x9CQuoted\xE2\x80\x9D \xE2\x80\x93 en\xE2\x80\x83space\r\n"
                   "2,SF,PG,Plain\r\n"
                   "3,SF,PG,It\xE2\x80\x99s\r\n");
    // The count is of titles, not characters: the first row holds four typographic characters and
    // the third holds one, which makes 2 titles. The bracket in the message names an ellipsis
    // although no row has one, so it is not a list of what was found.
    CommandOutcome r = import("in.csv");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Imported 3 entries into videos.dat.\n"
              "2 titles took the plain forms of typographic characters that code page 437 lacks "
              "(\xE2\x80\x99 as ', \xE2\x80\xA6 as ...).\n");
    // The curly quotes become straight ones that stay in the title, so they are not taken for CSV
    // quoting. The en dash becomes a hyphen and the em space an ordinary space.
    EXPECT_EQ(readFileBytes("videos.dat"),
              catalogueOf({"  1SF2\"Quoted\" - en space", "  2SF2Plain", "  3SF2It's"}));
    // The euro sign has neither a byte in code page 437 nor a plain form to fall back on, so the
    // import fails instead of storing a substitute.
    writeFileBytes("in.csv", "volume,code,rating,title\r\n4,SF,PG,5 \xE2\x82\xAC\r\n");
    r = import("in.csv");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("(U+20AC) has no character in code page 437"), std::string::npos) << r.err;
}

// The catalogue's folder as it stands: every name and its bytes.
std::vector<std::pair<std::string, std::string>> folderNow() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : fs::directory_iterator("."))
        out.emplace_back(e.path().filename().string(),
                         e.is_regular_file() ? readFileBytes(e.path()) : "(folder)");
    // The order of a directory iterator is unspecified; without sorting, two snapshots of the same
    // folder could compare unequal.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ImportDryRun, SaysWhatAnImportWouldDoAndChangesNothing) {
    TempDir dir;
    writeFileBytes("videos.dat", catalogueOf({" 12SF3Alien", " 12DR2Heat", "  7CO1Fun"}));
    writeFileBytes("in.csv",
                   "volume,code,rating,title\r\n"
                   "12,SF,PG13,Alien\r\n"
                   "12,DR,R,Heat\r\n"
                   "9,HO,G,New\r\n"
                   "10,HO,,Newer\r\n");
    // Taken after in.csv is written, so the comparison covers the input file as well as the
    // catalogue, and a file left behind would show as an extra name.
    const auto before = folderNow();
    // Without --replace every row counts as added, even the Alien row that equals an existing
    // entry. The empty rating of the last row is shown as two hyphens.
    CommandOutcome r = import("in.csv", false, true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Importing in.csv would add 4 entries behind the 3 entries of videos.dat:\n"
              "  added     12 SF PG13 Alien\n"
              "  added     12 DR  R   Heat\n"
              "  added      9 HO  G   New\n"
              "  added     10 HO  --  Newer\n"
              "Nothing was changed (--dry-run).\n");
    // With --replace the two lists are compared. Alien is the same in both and goes unlisted, Heat
    // changes its rating, and Fun is paired with New although volume, code and title all differ.
    // Newer is left over and counts as added: 1 unchanged, 2 changed and 1 added make the 4 new
    // entries.
    r = import("in.csv", true, true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Importing in.csv with --replace would put 4 entries in the place of the 3 entries "
              "of videos.dat: 1 added, 2 changed\n"
              "  added     10 HO  --  Newer\n"
              "  changed   12 DR  PG  Heat\n"
              "       to   12 DR  R   Heat\n"
              "  changed    7 CO  G   Fun\n"
              "       to    9 HO  G   New\n"
              "Nothing was changed (--dry-run).\n");
    EXPECT_EQ(folderNow(), before) << "a dry run made, changed or removed a file (a lock?)";

    // The status is the import's: a refusal is a refusal.
    writeFileBytes("bad.csv", "volume,code,rating,title\r\n0,SF,PG,Zero\r\n");
    // A second snapshot is needed because bad.csv has joined the folder since the first.
    const auto withBad = folderNow();
    r = import("bad.csv", false, true);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bad.csv:2: volume: there must be a volume number other than 0"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(folderNow(), withBad);
}

TEST(ImportDryRun, TakesNoLock) {
    TempDir dir;
    writeFileBytes("videos.dat", catalogueOf({"  7CO1Fun"}));
    writeFileBytes("in.csv", "volume,code,rating,title\r\n9,HO,G,New\r\n");
    // Another program has the catalogue open.
    std::vector<std::string> seen;
    // Stands in for the system's lock call and answers as it does when another process holds the
    // lock: -1 with errno set to EWOULDBLOCK. It notes each request in a local vector held by
    // reference, so it must be uninstalled before this test returns.
    fileOps().lockFile = [&](int, int) {
        seen.emplace_back("lock");
        errno = EWOULDBLOCK;
        return -1;
    };
    // Both imports run under the same refusing lock. The dry run can only succeed by not depending
    // on it, and the real one must fail.
    const CommandOutcome dry = import("in.csv", false, true);
    const CommandOutcome real = import("in.csv");
    // Puts the real operations back before the checks, which need only the saved outcomes; later
    // tests in the same process would otherwise find the catalogue locked.
    useSystemFileOps();
    EXPECT_EQ(dry.status, 0) << dry.err;
    // The count covers both runs. With the real import failing on the lock, a single request
    // leaves none for the dry run.
    EXPECT_EQ(seen.size(), 1u) << "only the real import asks for the lock";
    EXPECT_EQ(real.status, 1);
    EXPECT_NE(real.err.find("already open in another Korvanel"), std::string::npos) << real.err;
}

TEST(ImportOfWhatIsThere, SaysSoAndHowToTakeItBack) {
    TempDir dir;
    const std::string entries = catalogueOf({" 12SF3Alien", "  7CO1Fun"});
    writeFileBytes("videos.dat", entries);
    writeFileBytes("in.csv", "volume,code,rating,title\r\n12,SF,PG13,Alien\r\n7,CO,G,Fun\r\n");
    // Repeated rows are not an error: the status stays 0 and the entries are appended again, with
    // the advice added to the usual message.
    CommandOutcome r = import("in.csv");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Imported 2 entries into videos.dat.\n"
              "All 2 rows were already entries of videos.dat: each is in it twice now. 'korvanel "
              "undo' takes an import back; 'korvanel import --replace FILE' puts a file in the "
              "place of every entry.\n");
    EXPECT_EQ(readFileBytes("videos.dat"),
              catalogueOf({" 12SF3Alien", "  7CO1Fun", " 12SF3Alien", "  7CO1Fun"}));
    // One row that is new: an ordinary import.
    writeFileBytes("in.csv", "volume,code,rating,title\r\n12,SF,PG13,Alien\r\n8,CO,G,New\r\n");
    // Alien is in the catalogue already but volume 8 is not, and one new row is enough to drop the
    // advice. The whole output is compared, so an extra line would fail here.
    r = import("in.csv");
    EXPECT_EQ(r.out, "Imported 2 entries into videos.dat.\n");
}

TEST(SpreadsheetFiles, ACellWrittenAsTheFormulaOfATextIsThatText) {
    TempDir dir;
    writeFileBytes("videos.dat", catalogueOf({}));
    // Unquoted, as some programs export text cells, and quoted, as
    // spreadsheets save formulas; a formula of anything else is a text.
    writeFileBytes("in.csv",
                   "volume,code,rating,title\r\n"
                   "=\"007\",SF,PG,=\"1/2\"\r\n"
                   "\"=\"\"012\"\"\",DR,R,\"=\"\"Say \"\"\"\"Hi\"\"\"\"\"\"\"\r\n"
                   "3,SF,PG,=SUM(A1)\r\n");
    // Two layers of quoting come off in turn. The last cell of the second row is first unquoted as
    // CSV to ="Say ""Hi""", then read as a formula's text, where the doubled quotes halve again to
    // give Say "Hi".
    const CommandOutcome r = import("in.csv");
    EXPECT_EQ(r.status, 0) << r.err;
    // The volume 007 keeps its zeros because the formula marks it as text, while a plain 3 is
    // padded with spaces to the three columns of the field. The SUM formula is stored as typed,
    // not evaluated.
    EXPECT_EQ(readFileBytes("videos.dat"),
              catalogueOf({"007SF21/2", "012DR4Say \"Hi\"", "  3SF2=SUM(A1)"}));
}

TEST(SpreadsheetExport, CellsASpreadsheetWouldChangeAreWrittenAsTheFormulaOfTheirText) {
    TempDir dir;
    writeFileBytes("videos.dat", catalogueOf({"007SF3007", "  1SF31/2", " 12DR2Heat, the Movie",
                                              "  2SF3=X", "  3SF3-1"}));
    const CommandOutcome r = capturedCommand([] {
        return exportCommand(cli::ExportOptions{"out.csv", false, true});
    });
    EXPECT_EQ(r.status, 0) << r.err;
    // The text 007 becomes the formula ="007", which CSV quoting then doubles to "=""007""".
    // Protection goes cell by cell: volume 1 stays bare while its title 1/2 is wrapped, and the
    // title with a comma gets ordinary quotes only.
    EXPECT_EQ(readFileBytes("out.csv"),
              "entry,volume,code,rating,title\r\n"
              "1,\"=\"\"007\"\"\",SF,PG13,\"=\"\"007\"\"\"\r\n"
              "2,1,SF,PG13,\"=\"\"1/2\"\"\"\r\n"
              "3,12,DR,PG,\"Heat, the Movie\"\r\n"
              "4,2,SF,PG13,\"=\"\"=X\"\"\"\r\n"
              "5,3,SF,PG13,\"=\"\"-1\"\"\"\r\n");
    // And the import reads them back as they were.
    writeFileBytes("videos.dat", catalogueOf({}));
    // The catalogue was emptied first, since an import appends. The exported file has a leading
    // entry column that the hand-written inputs lack; the import accepts it and stores nothing
    // from it.
    EXPECT_EQ(import("out.csv").status, 0);
    EXPECT_EQ(
        readFileBytes("videos.dat"),
        catalogueOf({"007SF3007", "  1SF31/2", " 12DR2Heat, the Movie", "  2SF3=X", "  3SF3-1"}));
}

// A title that is itself written as the formula of a text comes back from a
// plain export and import as it is, not as the text inside it.
TEST(SpreadsheetExport, ATitleWrittenAsAFormulaComesBackAsItIs) {
    TempDir dir;
    // The first title looks exactly like a protected cell, the second has inner quotes that are
    // not all doubled, and the third is the bare text the first would collapse into if it were
    // unwrapped.
    const std::vector<std::string> lines = {"  1SF3=\"Heat\"", "  2SF3=\"the vM\"o\"ie\"\"\"",
                                            "  3SF3=Heat"};
    writeFileBytes("videos.dat", catalogueOf(lines));
    const CommandOutcome r = capturedCommand([] {
        // The last option, true in the test above, is false here, so this is the export without
        // spreadsheet protection.
        return exportCommand(cli::ExportOptions{"out.csv", false, false});
    });
    EXPECT_EQ(r.status, 0) << r.err;
    writeFileBytes("videos.dat", catalogueOf({}));
    // CSV quoting alone would write the first title as "=""Heat""", which the import reads as
    // Heat. The export therefore has to mark such titles further, even in its plain form, for the
    // bytes to match afterwards.
    EXPECT_EQ(import("out.csv").status, 0);
    EXPECT_EQ(readFileBytes("videos.dat"), catalogueOf(lines));
}

}  // namespace
}  // namespace korvanel
