// The reports in the built program: each report on the screen, a report sent
// to a file with option 6, Esc at a page pause restarting the program, and
// pages that show every record line, long titles and many matches included.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "support/catalogue_file.h"
#include "support/scripted_terminal.h"
#include "support/tmux_driver.h"
#include "support/tools.h"

namespace korvanel::testing {
namespace {

// Its presence on the screen is taken as the sign that the menu is up and ready for the next
// choice.
constexpr const char* kMenuMark = "Select number...";
constexpr const char* kPrompt = "Press a key to continue, Esc for Menu.";
// Rows are compared with this as a prefix, so whatever a row shows to the right of TITLE goes
// unchecked.
const std::string kHeader = "ENTRY  VOL RATING  CODE             TITLE";
// On the screen the two code lines start in column 2 of rows 21 and 22; in a report file they
// start at the line's first byte.
const std::string kCodes1 =
    "Codes: CM=Comedy, CD=Comedy-Drama, DR=Drama, AV=Adventure, FA=Family, SF=SciFi";
const std::string kCodes2 =
    "HL=Holiday, ED=Educational, HM=Home Movie, CH=Children's, TH=Thriller, MU=Music";
// A record is three columns of volume, two of code, one rating digit, then the title: "  7DR1Heat"
// is listed as volume 7, G, DR, Heat. Rating digits 0, 1, 2 and 3 show as --, G, PG and PG13. The
// lower-case sf is deliberate test data, because reports must show a code as stored and still
// match it in either case.
const std::string kCatalogue =
    catalogueOf({"  7DR1Heat", " 12CM2Airplane!", "  7sf3Alien", " 30HL0White Christmas"});

// A row as tmux shows it, widened to 80 columns.
std::string row(TmuxSession& s, int number) {
    // Rows count from 1, as on the terminal. A row past the end of the capture comes back as 80
    // blanks, so it cannot be told from an empty one.
    std::vector<std::string> rows = s.lines();
    std::string text = number <= static_cast<int>(rows.size()) ? rows[number - 1] : "";
    // The padding lets callers take substr at any column up to 80 without an exception, and
    // compare an empty row with 80 spaces.
    text.resize(80, ' ');
    return text;
}

struct ReportCase {
    const char* option;
    const char* asked;  // the prompt the report shows, nullptr for none
    // Typed only when asked is set, so it may be nullptr exactly where asked is.
    const char* typed;
    std::vector<std::string> recordRows;  // rows 3 on, as shown
};

TEST(ReportsE2E, EachReportOnTheScreen) {
    KORVANEL_NEEDS("tmux");
    // Searches keep the entry number of the full catalogue, so Alien stays 3 though it is the
    // second match for volume 07. They also print that number two columns wide where the full list
    // uses four, which is why the expected rows of option 5 are spaced differently.
    const std::vector<ReportCase> cases = {
        {"1", "Type in search string for title...", "HEAT", {" 1      7    G       DR     Heat"}},
        {"2",
         "Enter Tape Volume Number: ",
         "07",
         {" 1      7    G       DR     Heat", " 3      7   PG13     sf     Alien"}},
        {"3", "Enter Code to search for: ", "SF", {" 3      7   PG13     sf     Alien"}},
        {"4", "Enter Rating to search for: ", "", {" 4     30    --      HL     White Christmas"}},
        {"5",
         nullptr,
         nullptr,
         {"   1     7    G       DR      Heat", "   2    12    PG      CM      Airplane!",
          "   3     7   PG13     sf      Alien", "   4    30    --      HL      White Christmas"}},
    };
    // Declared before the session so that it is destroyed after it: the program's directory must
    // outlast the session running in it.
    TempDir dir;
    writeFileBytes(dir.path / "videos.dat", kCatalogue);
    TmuxSession session(dir.path);
    for (const ReportCase& c : cases) {
        // One session serves all the cases, so each pass first confirms that the one before it
        // ended at the menu.
        ASSERT_TRUE(session.waitForText(kMenuMark)) << session.screen();
        session.typeLine(c.option);
        if (c.asked != nullptr) {
            ASSERT_TRUE(session.waitForText(c.asked, kWaitMs, 10)) << session.screen();
            // The prompt must start in column 10 of row 10, hence offset 9.
            EXPECT_EQ(row(session, 10).substr(9, std::string(c.asked).size()), c.asked);
            session.typeLine(c.typed);
        }
        // The pause prompt on row 23 is the signal that the page can be checked.
        ASSERT_TRUE(session.waitForText(kPrompt, kWaitMs, 23)) << session.screen();
        EXPECT_EQ(row(session, 1).substr(0, kHeader.size()), kHeader) << c.option;
        EXPECT_EQ(row(session, 2).substr(0, 75), std::string(75, '^')) << c.option;
        for (std::size_t i = 0; i < c.recordRows.size(); ++i) {
            const std::string& expected = c.recordRows[i];
            EXPECT_EQ(row(session, 3 + static_cast<int>(i)).substr(0, expected.size()), expected)
                << "option " << c.option << "\n"
                << session.screen();
        }
        // The row after the last expected record must be blank, which catches a surplus match.
        // With two expected records, on rows 3 and 4, this looks at row 5.
        EXPECT_EQ(row(session, 3 + static_cast<int>(c.recordRows.size())), std::string(80, ' '))
            << "option " << c.option << "\n"
            << session.screen();
        EXPECT_EQ(row(session, 21).substr(1, kCodes1.size()), kCodes1) << c.option;
        EXPECT_EQ(row(session, 22).substr(1, kCodes2.size()), kCodes2) << c.option;
        EXPECT_EQ(row(session, 23).substr(19, 38), kPrompt) << c.option;

        // Cells are indexed from 0 while row() counts from 1, so cells[20][1] is row 21, column 2,
        // the first letter of the codes.
        const auto cells = session.cells();
        EXPECT_EQ(pcColours(cells[0][0]), (PcColours{11, 1})) << "header in light cyan on blue";
        const std::size_t first = row(session, 3).find_first_not_of(' ');
        // A blank row gives npos, which must stop the test here before it is used as an index.
        ASSERT_LT(first, 80u);
        EXPECT_EQ(pcColours(cells[2][first]), (PcColours{14, 1})) << "records in yellow on blue";
        EXPECT_EQ(pcColours(cells[20][1]), (PcColours{12, 1})) << "codes in light red on blue";
        session.sendText("x");
        // Waiting for the prompt to go keeps the next case from taking this page's pause for its
        // own.
        ASSERT_TRUE(session.waitForGone(kPrompt)) << session.screen();
    }
    // The loop looks for the menu at the start of a pass, so the return from the last report is
    // checked here.
    ASSERT_TRUE(session.waitForText(kMenuMark)) << session.screen();
}

TEST(ReportsE2E, AReportIntoAFileThenTheNextOnTheScreen) {
    KORVANEL_NEEDS("tmux");
    TempDir dir;
    writeFileBytes(dir.path / "videos.dat", kCatalogue);
    TmuxSession session(dir.path);
    ASSERT_TRUE(session.waitForText(kMenuMark)) << session.screen();
    session.typeLine("6");
    ASSERT_TRUE(session.waitForText("Send all output to...")) << session.screen();
    session.typeLine("3");
    ASSERT_TRUE(session.waitForText("Enter name of file: ")) << session.screen();
    session.typeLine("list.txt");
    ASSERT_TRUE(session.waitForText(kMenuMark)) << session.screen();
    session.typeLine("5");
    ASSERT_TRUE(session.waitForText(kPrompt, kWaitMs, 23)) << session.screen();
    // With the output sent to a file, the records stay off the screen, but the codes and the pause
    // still appear there.
    EXPECT_EQ(row(session, 1), std::string(80, ' ')) << "the list went to the file";
    EXPECT_EQ(row(session, 21).substr(1, kCodes1.size()), kCodes1);

    // The file has the same record text as the screen, with CR LF line ends, and closes with a
    // form feed on a line of its own.
    const std::string expected = kHeader + "\r\n" + std::string(75, '^') + "\r\n" +
                                 "   1     7    G       DR      Heat\r\n" +
                                 "   2    12    PG      CM      Airplane!\r\n" +
                                 "   3     7   PG13     sf      Alien\r\n" +
                                 "   4    30    --      HL      White Christmas\r\n" + kCodes1 +
                                 "\r\n" + kCodes2 + "\r\n" + "\x0c\r\n";
    // Read while the program is still at the pause, so the report must be completely written by
    // then.
    EXPECT_EQ(readFileBytes(dir.path / "list.txt"), expected);

    session.sendText(" ");
    ASSERT_TRUE(session.waitForText(kMenuMark)) << session.screen();
    session.typeLine("3");
    ASSERT_TRUE(session.waitForText("Enter Code to search for: ")) << session.screen();
    session.typeLine("cm");
    ASSERT_TRUE(session.waitForText(kPrompt, kWaitMs, 23)) << session.screen();
    EXPECT_EQ(row(session, 3).substr(0, 37), " 2     12    PG      CM     Airplane!")
        << session.screen();
    // The search after the list appears on the screen and leaves the file as it was: the choice of
    // a file holds for one report.
    EXPECT_EQ(readFileBytes(dir.path / "list.txt"), expected) << "the file holds one report";
}

// The record lines of the full list, as the screen shows them, then as the
// report file holds them (without their line ends), in one run.
struct ListedTwice {
    std::vector<std::string> shown;
    std::vector<std::string> filed;
};
// Uses EXPECT throughout because the ASSERT macros need a function returning void; a failed wait
// is recorded and the run goes on. The entries must fit on one page with a row each, since just
// the first page is read. The env settings apply to both listings.
ListedTwice listOnScreenThenInAFile(const std::string& catalogue, int entries,
                                    const std::vector<std::string>& env) {
    ListedTwice out;
    TempDir dir;
    writeFileBytes(dir.path / "videos.dat", catalogue);
    TmuxSession session(dir.path, env);
    EXPECT_TRUE(session.waitForText(kMenuMark)) << session.screen();
    session.typeLine("5");
    EXPECT_TRUE(session.waitForText(kPrompt, kWaitMs, 23)) << session.screen();
    const std::vector<std::string> rows = session.lines();
    for (int i = 0; i < entries; ++i) {
        // Records start on row 3, index 2; at() throws if the capture is too short.
        std::string text = rows.at(static_cast<std::size_t>(2 + i));
        // Trailing blanks are cut so the text can equal a file line. On a blank row npos + 1 wraps
        // to 0 and the whole row is erased.
        text.erase(text.find_last_not_of(' ') + 1);
        out.shown.push_back(text);
    }
    session.sendText(" ");
    EXPECT_TRUE(session.waitForText(kMenuMark)) << session.screen();
    session.typeLine("6");
    EXPECT_TRUE(session.waitForText("Send all output to...")) << session.screen();
    session.typeLine("3");
    EXPECT_TRUE(session.waitForText("Enter name of file: ")) << session.screen();
    session.typeLine("list.txt");
    EXPECT_TRUE(session.waitForText(kMenuMark)) << session.screen();
    session.typeLine("5");
    EXPECT_TRUE(session.waitForText(kPrompt, kWaitMs, 23)) << session.screen();
    const std::string bytes = readFileBytes(dir.path / "list.txt");
    for (std::size_t at = 0, line = 0; at < bytes.size(); ++line) {
        const std::size_t end = bytes.find("\r\n", at);
        if (line >= 2 && line < 2 + static_cast<std::size_t>(entries))
            out.filed.push_back(bytes.substr(at, end - at));
        // A last piece without a line end ends the loop; otherwise the search resumes past both
        // bytes of the CR LF.
        at = end == std::string::npos ? bytes.size() : end + 2;
    }
    session.sendText(" ");
    EXPECT_TRUE(session.waitForText(kMenuMark)) << session.screen();
    return out;
}

// Titles are in code page 437, where \x82 is é. The literals are broken after \x81 and \x9C
// because a following b or 5 would be read as another hex digit. The first line is not listed, so
// Amélie is entry 1.
const std::string kAccentedCatalogue =
    "  000000Begin\r\n  3CM1Am\x82lie\r\n 12DR3Der Himmel \x81"
    "ber Berlin\r\n"
    " 40SF2\xC9\xCD\xBB Boxed \xBA \x9C"
    "5\r\n";

TEST(ReportsE2E, AReportFileUnderAUtf8LocaleHoldsTheTitlesAsTheScreenShowedThem) {
    KORVANEL_NEEDS("tmux");
    const ListedTwice utf8 = listOnScreenThenInAFile(kAccentedCatalogue, 3, {});
    EXPECT_EQ(utf8.filed, utf8.shown);
    ASSERT_EQ(utf8.shown.size(), 3u);
    EXPECT_EQ(utf8.shown[0], "   1     3    G       CM      Am\u00e9lie");
    EXPECT_EQ(utf8.shown[2],
              "   3    40    PG      SF      \u2554\u2550\u2557 Boxed \u2551 \u00a35");

    // With this setting the file holds the catalogue's own bytes instead of UTF-8: \x82 stays
    // \x82.
    const ListedTwice codePage =
        listOnScreenThenInAFile(kAccentedCatalogue, 3, {"KORVANEL_REPORT_ENCODING=cp437"});
    ASSERT_EQ(codePage.filed.size(), 3u);
    EXPECT_EQ(codePage.filed[0], "   1     3    G       CM      Am\x82lie");
    EXPECT_EQ(codePage.filed[2],
              "   3    40    PG      SF      \xC9\xCD\xBB Boxed \xBA \x9C"
              "5");
}

TEST(ReportsE2E, EscAtAPagePauseRestartsWithoutSaving) {
    KORVANEL_NEEDS("tmux");
    TempDir dir;
    std::string file = kSentinelLine;
    for (int i = 1; i <= 20; ++i) {
        std::string volume = std::to_string(i);
        // Pads the volume to its three columns: 9 gets two blanks, 12 gets one.
        volume.insert(0, 3 - volume.size(), ' ');
        file += volume + "DR1Tape number " + std::to_string(i) + "\r\n";
    }
    writeFileBytes(dir.path / "videos.dat", file);
    TmuxSession session(dir.path);
    ASSERT_TRUE(session.waitForText(kMenuMark)) << session.screen();
    session.typeLine("5");
    ASSERT_TRUE(session.waitForText(kPrompt, kWaitMs, 23)) << session.screen();
    // Sixteen one-row entries fill rows 3 to 18, so four of the twenty are still to come and Esc
    // is pressed in the middle of a report.
    EXPECT_EQ(row(session, 18).substr(0, 18), "  16    16    G   ") << session.screen();
    EXPECT_EQ(row(session, 19), std::string(80, ' ')) << session.screen();
    session.sendKeys({"Escape"});
    ASSERT_TRUE(session.waitForText(kMenuMark)) << session.screen();
    EXPECT_EQ(row(session, 23).find(kPrompt), std::string::npos) << session.screen();
    // The catalogue must be byte for byte the same after the restart.
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"), file);
    EXPECT_TRUE(session.running());

    // The restarted program shows the whole list again from entry 1.
    session.typeLine("5");
    ASSERT_TRUE(session.waitForText(kPrompt, kWaitMs, 23)) << session.screen();
    EXPECT_EQ(row(session, 3).substr(0, 4), "   1") << session.screen();
}

// After a key at a pause: waits until the screen is no longer the one given
// and shows either the next pause (true) or the menu (false).
bool nextPause(TmuxSession& s, const std::vector<std::string>& before) {
    bool paused = false;
    const bool came = waitUntil([&] {
        const std::vector<std::string> now = s.lines();
        // An unchanged screen means the key has not taken effect yet; without this test the old
        // pause would count as the next one. It relies on successive pages differing.
        if (now == before) return false;
        // A pause only once it is whole: the header, the legend and the
        // prompt (a capture can fall between the rows of one frame).
        paused = now.size() >= 23 && now[22].find(kPrompt) != std::string::npos &&
                 now[0].substr(0, kHeader.size()) == kHeader &&
                 now[20].find(kCodes1) != std::string::npos;
        return paused || std::any_of(now.begin(), now.end(), [](const std::string& line) {
                   return line.find(kMenuMark) != std::string::npos;
               });
    });
    // A timeout is reported and returned as false, like the menu, so the caller's loop stops
    // either way.
    if (!came) ADD_FAILURE() << "neither a pause nor the menu came\n" << s.screen();
    return came && paused;
}

// Runs a report that has been started through all its pages, a key at each
// pause, back to the menu: for each page, the entry numbers of the record
// lines on rows 3 to 20 (a record line starts with its number within its
// first four columns; a title's own rows do not).
std::vector<std::vector<int>> pagesUntilTheMenu(TmuxSession& s) {
    std::vector<std::vector<int>> pages;
    // The prompt alone is not enough, as a capture may hold it without the header; both must be
    // there before the first page is read. On failure the result is empty.
    if (!s.waitForText(kPrompt, kWaitMs, 23) ||
        !waitUntil([&] { return row(s, 1).substr(0, kHeader.size()) == kHeader; })) {
        ADD_FAILURE() << s.screen();
        return pages;
    }
    // The limit keeps a report that goes on pausing from looping without end.
    for (int page = 0; page < 10; ++page) {
        // Captured before the key is sent, because nextPause needs the old page to recognise a
        // change.
        const std::vector<std::string> shown = s.lines();
        EXPECT_EQ(row(s, 1).substr(0, kHeader.size()), kHeader) << s.screen();
        EXPECT_EQ(row(s, 21).substr(1, kCodes1.size()), kCodes1) << s.screen();
        std::vector<int> entries;
        for (int r = 3; r <= 20; ++r) {
            const std::string text = row(s, r);
            const std::size_t digit = text.find_first_not_of(' ');
            // A blank row gives npos, which fails the first test, so text is not indexed with it.
            // stoi skips the leading blanks and stops after the number: "  16    16" gives 16.
            if (digit < 4 && text[digit] >= '0' && text[digit] <= '9')
                entries.push_back(std::stoi(text));
        }
        pages.push_back(entries);
        s.sendText("x");
        if (!nextPause(s, shown)) return pages;
    }
    ADD_FAILURE() << "the report did not end\n" << s.screen();
    return pages;
}

// The catalogue the paging is seen with: 30 entries on volume 7, rated G and
// coded DR, of which entry 2 has a title of 117 characters and entry 3 one of
// 81 when `longTitles`, so that each takes three rows.
std::string thirtyEntries(bool longTitles) {
    std::string file = kSentinelLine;
    for (int i = 1; i <= 30; ++i) {
        std::string title = "Tape " + std::to_string(i);
        if (longTitles && i == 2) title = "Tape " + std::string(112, 'l');
        if (longTitles && i == 3) title = "Tape " + std::string(76, 'w');
        // The shared volume, code and rating let a search on any of the three match all 30
        // entries.
        file += "  7DR1" + title + "\r\n";
    }
    return file;
}

// Both ends are included; from greater than to gives an empty list.
std::vector<int> numbers(int from, int to) {
    std::vector<int> out;
    for (int i = from; i <= to; ++i) out.push_back(i);
    return out;
}

// From the menu, chooses option and answers its prompt with typed (nullptr:
// the option asks nothing).
void startReport(TmuxSession& session, const char* option, const char* typed) {
    ASSERT_TRUE(session.waitForText(kMenuMark)) << session.screen();
    session.typeLine(option);
    if (typed != nullptr) {
        ASSERT_TRUE(session.waitForText("Enter ", kWaitMs, 10)) << session.screen();
        session.typeLine(typed);
    }
}

TEST(ReportsE2E, EveryEntryIsOnSomePageWithLongTitlesAndManyMatches) {
    KORVANEL_NEEDS("tmux");
    struct Case {
        const char* option;
        const char* typed;  // nullptr: the list asks nothing
    };
    // The list, a rating search and the volume search: each matches all 30.
    const std::vector<Case> cases = {{"5", nullptr}, {"4", "g"}, {"2", "7"}};
    TempDir dir;
    writeFileBytes(dir.path / "videos.dat", thirtyEntries(true));
    TmuxSession session(dir.path);
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(startReport(session, c.option, c.typed));
        const std::vector<std::vector<int>> pages = pagesUntilTheMenu(session);
        // The set merges the pages and drops repeats, so it proves that no entry is missing; the
        // page comparisons below would show one listed twice.
        std::set<int> seen;
        for (const std::vector<int>& page : pages) seen.insert(page.begin(), page.end());
        EXPECT_EQ(std::vector<int>(seen.begin(), seen.end()), numbers(1, 30))
            << "option " << c.option;
        // Entries 1 to 14 fill rows 3 to 20; entry 15 begins the next page.
        ASSERT_GE(pages.size(), 2u) << "option " << c.option;
        // Twelve entries of one row and two of three rows make 12 + 6 = 18, exactly the rows from
        // 3 to 20.
        EXPECT_EQ(pages[0], numbers(1, 14)) << "option " << c.option;
        EXPECT_EQ(pages[1], numbers(15, 30)) << "option " << c.option;
    }
}

TEST(ReportsE2E, ShortTitlesPageSixteenToAPageAndFifteenOnASearchsFirst) {
    KORVANEL_NEEDS("tmux");
    struct Case {
        const char* option;
        const char* typed;
        std::vector<std::vector<int>> pages;
    };
    // With one row per entry, the list breaks after 16 and a search after 15, so a search's second
    // page starts at entry 16.
    const std::vector<Case> cases = {
        {"5", nullptr, {numbers(1, 16), numbers(17, 30)}},
        {"3", "dr", {numbers(1, 15), numbers(16, 30)}},
        {"2", "7", {numbers(1, 15), numbers(16, 30)}},
    };
    TempDir dir;
    writeFileBytes(dir.path / "videos.dat", thirtyEntries(false));
    TmuxSession session(dir.path);
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(startReport(session, c.option, c.typed));
        // Comparing the whole result also fixes the number of pages: an extra page without entries
        // would fail here.
        EXPECT_EQ(pagesUntilTheMenu(session), c.pages) << "option " << c.option;
    }
}

}  // namespace
}  // namespace korvanel::testing
