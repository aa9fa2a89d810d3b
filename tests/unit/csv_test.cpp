// The CSV module alone, and the import's steps called one by one: the
// separator from the header row whatever the pieces the text comes in, only
// the wanted columns kept, reading stopped as soon as the outcome is known,
// and the missing library named with its package.
#include "commands/csv.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/import.h"
#include "console/shared_library.h"

namespace korvanel {
namespace {

using namespace std::string_literals;

// Cuts CSV text into pieces of chosen sizes and expects the same outcome for each size, so a
// quote, a line end or a character of several bytes may fall between two reads. rowsInPieces
// pushes the pieces into a TableReader and flattens rows and problems into strings that compare in
// one go. For the import's gatherRows the direction turns round: it pulls pieces from a
// CountedSource, whose position tells afterwards how far the reading went. The order of the names
// here is the order in which a row's fields come out, whatever order the header has.
const std::vector<std::string> kColumns = {"volume", "code", "rating", "title"};

// The text read in pieces of size bytes; the rows' fields joined by '|'.
std::vector<std::string> rowsInPieces(const std::string& text, std::size_t size,
                                      char* separator = nullptr) {
    // Loaded in each call, so a test does not lean on another having run before it.
    EXPECT_TRUE(csv::loadLibrary().ok());
    // 1000 is the most bytes a field may have, the figure named in the message for a longer one.
    csv::TableReader reader(kColumns, 1000);
    std::vector<std::string> rows;
    const csv::RowSink keep = [&](csv::Row&& row) {
        std::string joined = std::to_string(row.line) + ":";
        for (const std::string& f : row.fields) joined += f + "|";
        rows.push_back(joined + std::to_string(row.fieldCount));
        return true;
    };
    // substr shortens the last piece to what is left. The size must not be 0, or the loop would
    // never advance.
    for (std::size_t at = 0; at < text.size(); at += size) reader.read(text.substr(at, size), keep);
    // A last row without a line end is complete only once the end of the text is known, as with
    // "Three" in the tab-separated case, so finish takes the sink too.
    reader.finish(keep);
    // Problems go behind the rows in the same list, so one that a test does not expect makes its
    // comparison fail.
    for (const csv::Problem& p : reader.problems())
        rows.push_back("problem " + std::to_string(p.line) + ": " + p.failure.message);
    // Without a header row the caller's value stays as it was.
    if (separator != nullptr && reader.header()) *separator = reader.header()->separator;
    return rows;
}

TEST(CsvModule, FindsTheSeparatorFromTheHeaderRowInPiecesOfAnySize) {
    const struct {
        std::string text;
        char separator;
        std::vector<std::string> rows;
    } cases[] = {
        {"\xEF\xBB\xBFtitle,volume,code,rating,notes\r\n\"A, b\",7,SF,PG,x\r\n",
         ',',
         {"2:7|SF|PG|A, b|5"}},
        // A header cell holding a comma, under semicolons.
        {"volume;code;rating;title;notes, misc\n1;AB;G;One;n\n", ';', {"2:1|AB|G|One|5"}},
        // Rows of empty fields before the header, a quoted line break.
        {";;;\r\n\r\nvolume;code;rating;title\r\n2;CD;R;\"Two\nlines\"\r\n;;;\r\n",
         ';',
         {"4:2|CD|R|Two\nlines|4"}},
        {"volume\tcode\trating\ttitle\r3\tEF\t\tThree", '\t', {"2:3|EF||Three|4"}},
    };
    for (const auto& c : cases) {
        // Size 1 parts the three bytes of the byte order mark and each \r\n; the full size is a
        // single read.
        for (const std::size_t size :
             {std::size_t{1}, std::size_t{2}, std::size_t{7}, c.text.size()}) {
            SCOPED_TRACE(c.text + " in pieces of " + std::to_string(size));
            char separator = 0;
            EXPECT_EQ(rowsInPieces(c.text, size, &separator), c.rows);
            EXPECT_EQ(separator, c.separator);
        }
    }
}

TEST(CsvModule, AFieldLongerThanAllowedStopsTheReadingAtOnce) {
    // The second row is well formed, yet the expected list holds the problem alone: nothing is
    // read past the field that is too long.
    const std::string text =
        "volume,code,rating,title\r\n1,AB,G,\"" + std::string(5000, 'x') + "\"\r\n2,CD,R,Two\r\n";
    EXPECT_EQ(rowsInPieces(text, 3),
              std::vector<std::string>{
                  "problem 2: a field of more than 1000 bytes, longer than any column may be"});
}

// A text served a piece at a time, counting the pieces taken.
struct CountedSource {
    std::string text;
    std::size_t pieceSize;
    std::size_t at = 0;
    int taken = 0;
    // At the end of the text the piece is empty, which tells the reader that no more comes. The
    // position grows by what was really handed out, so it never passes the end and substr cannot
    // throw. The view points into text, so the source must outlive its use.
    Result<std::string_view> operator()() {
        ++taken;
        const std::string_view piece = std::string_view(text).substr(at, pieceSize);
        at += piece.size();
        return piece;
    }
};

TEST(ImportSteps, ReadingStopsAtTheFirstRowPastAFullTableAndListsTwentyProblems) {
    std::string text = "volume,code,rating,title\r\n";
    for (int i = 0; i < 5000; ++i) text += "x\r\n";
    CountedSource source{text, 100};
    // Passed by reference, so that the position checked below is this object's and not a copy's.
    const Result<importing::Rows> rows = importing::gatherRows(std::ref(source));
    ASSERT_TRUE(rows.ok()) << rows.message();
    EXPECT_EQ(rows->rowCount, 751u);
    EXPECT_EQ(rows->rowLines.back(), 752);
    // Every row checked up to the one past the table: 750 problems.
    ASSERT_EQ(rows->problems.listed.size(), 20u);
    EXPECT_EQ(rows->problems.listed.front().line, 2);
    EXPECT_EQ(rows->problems.listed.front().failure.message, "1 fields where the header has 4");
    // 750 problems less the 20 listed; the row past the table is counted as a row but not as a
    // problem.
    EXPECT_EQ(rows->problems.unlisted, 730u);
    // The text has 15026 bytes, and the end of row 751 comes at 26 + 751 * 3 = 2279, far short of
    // half.
    EXPECT_LT(source.at, text.size() / 2) << "read on after the outcome was known";
}

TEST(ImportSteps, TheFirstByteThatIsNotUtf8IsFoundOnItsLineInPiecesOfAnySize) {
    const std::string head = "volume,code,rating,title\r\n7,SF,3,Caf\u00e9 \u2588\r\n";
    // Some literals below are split because a hex escape swallows each hex digit after it: "\xBF"
    // followed directly by B would be read as one escape, \xBFB.
    const struct {
        const char* what;
        std::string row;  // on line 3
        std::optional<int> bad;
    } cases[] = {
        {"a lone continuation byte 80", "7,SF,3,A\x80", 3},
        {"a lone continuation byte BF",
         "7,SF,3,\xBF"
         "B",
         3},
        {"an overlong NUL, C0 80", "7,SF,3,C\xC0\x80", 3},
        {"an overlong slash, E0 80 AF", "7,SF,3,\xE0\x80\xAF", 3},
        {"a byte never in UTF-8, FF", "7,SF,3,\xFF", 3},
        {"a surrogate, ED A0 80", "7,SF,3,\xED\xA0\x80", 3},
        {"past U+10FFFF, F4 90 80 80", "7,SF,3,\xF4\x90\x80\x80", 3},
        {"a lead byte and then ASCII",
         "7,SF,3,\xC3"
         "A\r\n",
         3},
        {"a sequence cut at the end of the file", "7,SF,3,Caf\xC3", 3},
        {"four bytes cut at the end of the file", "7,SF,3,\xF0\x9F\x8E", 3},
        {"whole characters of two, three and four bytes", "7,SF,3,\u00e9\u2588\U0001F3AC\r\n",
         std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string text = head + c.row;
        // Pieces of 1, 2 and 3 bytes cut the longer sequences at different points, so the check
        // has to remember an unfinished character from one piece to the next.
        for (const std::size_t size :
             {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, text.size()}) {
            SCOPED_TRACE(std::string(c.what) + " in pieces of " + std::to_string(size));
            CountedSource source{text, size};
            const Result<importing::Rows> rows = importing::gatherRows(std::ref(source));
            // Bytes that are not UTF-8 do not make the gathering fail; it succeeds and gives their
            // line in notUtf8Line.
            ASSERT_TRUE(rows.ok()) << rows.message();
            EXPECT_EQ(rows->notUtf8Line, c.bad);
        }
    }
}

TEST(ImportSteps, TheTailsEntriesAreItsLinesBeforeACtrlZThatAreNotEmpty) {
    // The case with \0 needs the s suffix: a plain literal would end at the first NUL and test an
    // empty tail. Its line of NULs alone counts as empty.
    const struct {
        std::string tail;
        std::size_t entries;
    } cases[] = {
        {"", 0},
        {"  1AB1One\r\n  2CD2Two\r\n", 2},
        {"  1AB1One\n\r\n\r  2CD2Two", 2},
        {"\0\0\r\n  1AB1One\r\n"s, 1},
        {"  1AB1One\r\n\x1A  2CD2Never read\r\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        EXPECT_EQ(importing::tailEntries(c.tail), c.entries);
    }
}

TEST(SharedLibrary, AMissingLibraryIsNamedWithThePackageThatProvidesIt) {
    // File name, description and package, in that order; the message has to carry all three.
    SharedLibrary lib{"libkorvanel-none.so.9", "the test library", "libkorvanel-none9"};
    const Status opened = openLibrary(lib);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.message(),
              "the test library (libkorvanel-none.so.9) is not installed: install the "
              "libkorvanel-none9 package");
}

}  // namespace
}  // namespace korvanel
