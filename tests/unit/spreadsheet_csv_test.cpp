// CSV as spreadsheets save it: the separator found from the header row,
// rows of empty fields skipped, one message for a file that is not UTF-8,
// and the export's byte-order mark.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/command_output.h"
#include "support/scripted_terminal.h"

namespace korvanel {
namespace {

using testing::readFileBytes;
using testing::TempDir;
using testing::writeFileBytes;

// Calls the import and export commands in a fresh temporary directory and compares their status,
// messages and the bytes of videos.dat. TempDir comes first in each test, because the files
// written after it have relative names and must land in it. The tests start from this catalogue,
// the sentinel line and one entry, so imported entries are expected behind Alien.
const std::string kCatalogue = "  000000Begin\r\n  7SF3Alien\r\n";

using Outcome = testing::CommandOutcome;

Outcome run(int (*command)(const std::string&), const std::string& path) {
    return testing::capturedCommand([&] { return command(path); });
}

TEST(SpreadsheetCsv, TheSeparatorIsTheOneThatSplitsTheHeaderIntoTheColumns) {
    const struct {
        const char* name;
        std::string csv;
    } files[] = {
        {"commas", "volume,code,rating,title\r\n12,DR,PG,\"Heat; the movie\"\r\n"},
        {"semicolons, a mark and an empty last column",
         "\xEF\xBB\xBF"
         "entry;volume;code;rating;title;\r\n1;12;DR;PG;\"Heat; the movie\";\r\n"},
        {"tabs, LF line ends", "title\tvolume\tcode\trating\nHeat; the movie\t12\tDR\tPG\n"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        TempDir dir;
        writeFileBytes("videos.dat", kCatalogue);
        writeFileBytes("in.csv", f.csv);
        const Outcome r = run(testing::importFile, "in.csv");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "Imported 1 entry into videos.dat.\n");
        // Volume 12 is padded to three characters and PG is stored as the digit 2. The semicolon
        // in the title stays text in each case: it is quoted, or the separator is a tab.
        EXPECT_EQ(readFileBytes("videos.dat"), kCatalogue + " 12DR2Heat; the movie\r\n");
    }
}

TEST(SpreadsheetCsv, RowsOfEmptyFieldsAreSkippedAsBlankLinesAre) {
    TempDir dir;
    writeFileBytes("videos.dat", kCatalogue);
    // The first row of empty fields stands before the header, so such rows must be skipped there
    // too and not be taken for the header.
    writeFileBytes("in.csv",
                   ";;;;\r\nvolume;code;rating;title;\r\n;;;;\r\n1;AB;G;One;\r\n\r\n;;;;\r\n"
                   "2;CD;R;Two;\r\n;;;;\r\n;;;;\r\n");
    const Outcome r = run(testing::importFile, "in.csv");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Imported 2 entries into videos.dat.\n");
    EXPECT_EQ(readFileBytes("videos.dat"), kCatalogue + "  1AB1One\r\n  2CD4Two\r\n");
    // A row of blanks is not empty: it is checked, and refused.
    writeFileBytes("in.csv", "volume,code,rating,title\r\n , , , \r\n");
    const Outcome blanks = run(testing::importFile, "in.csv");
    EXPECT_EQ(blanks.status, 1);
    EXPECT_NE(blanks.err.find("in.csv:2: volume"), std::string::npos) << blanks.err;
}

TEST(SpreadsheetCsv, AFileThatIsNotUtf8IsRefusedOnceAtItsFirstBadLine) {
    TempDir dir;
    writeFileBytes("videos.dat", kCatalogue);
    std::string latin1 = "volume;code;rating;title\r\n1;AB;G;Plain\r\n";
    for (int i = 0; i < 15; ++i) latin1 += "2;CD;R;Caf\xE9 " + std::to_string(i) + "\r\n";
    writeFileBytes("in.csv", latin1);
    const Outcome r = run(testing::importFile, "in.csv");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "in.csv:3: the file is not valid UTF-8: save the file as CSV UTF-8\n"
              "korvanel: nothing was imported; videos.dat is unchanged.\n");
    EXPECT_EQ(readFileBytes("videos.dat"), kCatalogue);
}

TEST(SpreadsheetCsv, ExportWithAMarkStartsWithItAndOtherwiseMatches) {
    TempDir dir;
    // Byte 82 is é in code page 437; the export turns it into UTF-8 and the import has to turn it
    // back.
    writeFileBytes("videos.dat", kCatalogue + " 12DR2Caf\x82\r\n");
    ASSERT_EQ(run(testing::exportFile, "plain.csv").status, 0);
    ASSERT_EQ(run(testing::exportFileWithMark, "marked.csv").status, 0);
    const std::string plain = readFileBytes("plain.csv");
    EXPECT_EQ(plain.substr(0, 3), "ent");
    EXPECT_EQ(readFileBytes("marked.csv"), "\xEF\xBB\xBF" + plain);
    // And it comes back.
    writeFileBytes("videos.dat", "");
    // videos.dat is empty now, so Alien can come only from marked.csv, and the sentinel line from
    // the import itself.
    const Outcome r = run(testing::importFile, "marked.csv");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFileBytes("videos.dat"), kCatalogue + " 12DR2Caf\x82\r\n");
}

}  // namespace
}  // namespace korvanel
