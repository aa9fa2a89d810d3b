// The reports: record line forms, header and legend, paging on the screen,
// reports into a file, and the four searches and the full list.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/fileops.h"
#include "catalogue/save.h"
#include "console/console.h"
#include "console/cp437.h"
#include "menu/session.h"
#include "reports/channel.h"
#include "reports/file_encoding.h"
#include "reports/layout.h"
#include "reports/output.h"
#include "reports/searches.h"
#include "settings.h"
#include "support/failure_text.h"
#include "support/scripted_terminal.h"

namespace korvanel {
namespace {

using testing::installScriptedTerminal;
using testing::readFileBytes;
using testing::screenDump;
using testing::screenText;
using testing::TempDir;
using testing::writeFileBytes;

// Runs the reports in-process on a scripted terminal and compares screens, report files and
// printer text with what is expected. A test first calls setUpReport(), which loads a catalogue
// into the session, then queues the typed lines and keys, then runs the report, which reads them
// as it goes. A hook copies the screen into gRec at each page pause, and the checks read those
// copies afterwards. The session, the live screen, the terminal and gRec are shared, so every
// setUpReport() call starts gRec afresh and drops the pictures of the run before.
const std::string kPrompt = "Press a key to continue, Esc for Menu.";
const std::string kHeader = "ENTRY  VOL RATING  CODE             TITLE";
const std::string kCodes1 =
    "Codes: CM=Comedy, CD=Comedy-Drama, DR=Drama, AV=Adventure, FA=Family, SF=SciFi";
const std::string kCodes2 =
    "HL=Holiday, ED=Educational, HM=Home Movie, CH=Children's, TH=Thriller, MU=Music";

// The page count the record line tests write with.
int gCount = 0;

std::string rowOf(const Screen& s, int row) {
    return screen::rowText(s, row);
}
std::string blankRow() {
    return std::string(80, ' ');
}

// Keeps a picture of the screen at every page pause: each time the program
// waits for a key with the pause prompt on row 23.
struct PauseRecorder {
    // One copy for each pause in the order they came, so the size is also the number of pages that
    // were paused on.
    std::vector<Screen> pauses;
    std::optional<Screen> firstWait;  // the screen when the first key is awaited
};
// Global because the hook set in installRecorder() captures nothing and must still find it after
// that function has returned.
PauseRecorder gRec;

void installRecorder() {
    testing::ScriptedTerminal& term = installScriptedTerminal();
    gRec = PauseRecorder{};
    term.beforeKeyWait = [] {
        // theScreen() is the live screen and goes on changing, so a copy is kept. The test for an
        // empty optional makes later waits leave the first picture alone.
        if (!gRec.firstWait) gRec.firstWait = theScreen();
        // Column 1 is index 0 of the row text, so the index 19 means that the 38 characters of the
        // prompt start at column 20. Waits without the prompt, such as those at a search's
        // question, are not recorded as pauses.
        if (rowOf(theScreen(), 23).substr(19, kPrompt.size()) == kPrompt) {
            gRec.pauses.push_back(theScreen());
        }
    };
}

// A line typed at a prompt once the prompt is on the screen.
void queueLine(const std::string& text) {
    // Enter is added before the line is split, so line[0] exists even for an empty text:
    // queueLine("") sends Enter as its first key and then types nothing more.
    const std::string line = text + static_cast<char>(kKeyEnter);
    testing::pressKey(static_cast<unsigned char>(line[0]), testing::kWhenShown);
    testing::typeText(line.substr(1));
}
// Keys pressed at pauses, each once the pause is on the screen.
void queueKeys(int count, int code = 'x') {
    for (int i = 0; i < count; ++i) testing::pressKey(code, testing::kWhenShown);
}
// A key pressed only after a message's timed pause has run out, so that it
// answers the page pause that follows.
void queueKeyAfterMessage() {
    // The clock is read when the key is queued, so this is called just before the report runs,
    // once chooseOutputDestination() is done with its own keys.
    testing::pressKey('x', testing::scripted().clock + 10000);
}

// The reports as the menu runs them, over the test's session.
void titleSearch() {
    // The wrappers take no arguments so that the tables of cases can hold them as void (*)(). They
    // ask for session() when they are called, and so work on the catalogue that setUpReport()
    // loaded last.
    searchByTitle(session().table, session().titlePageCount);
}
void volumeSearch() {
    searchByVolume(session().table, session().volumePageCount);
}
void codeSearch() {
    searchByCode(session().table, session().codePageCount);
}
void ratingSearch() {
    searchByRating(session().table, session().ratingPageCount);
}
void fullList() {
    listAllEntries(session().table);
}

// The state a menu pass leaves when it starts option `choice`, over a
// catalogue of the given record lines.
void setUpReport(const std::vector<std::string>& lines, int choice) {
    installRecorder();
    Session& st = session();
    st.reports.deviceName = "SCRN:";
    // The report needs an open channel; starting on the screen one also takes back a printer or
    // file destination that an earlier test chose.
    EXPECT_TRUE(channel::open("SCRN:").ok());
    // The sentinel line goes first and is not an entry, so lines[0] becomes entry 1. The bytes are
    // loaded from memory and no catalogue file is written.
    std::string file = std::string(kSentinelLine) + "\r\n";
    for (const std::string& line : lines) file += line + "\r\n";
    loadFromBytes(session().table, file);
    st.MenuChoice = choice;
    // The searches are handed these counts by the wrappers, so a test that runs a second search
    // without a new setup has to put its count back to 1 itself.
    st.titlePageCount = st.codePageCount = st.ratingPageCount = st.volumePageCount = 1;
    setColours(14, 1);
}

std::string recordLine(int volume, const char* code, int rating, const std::string& title) {
    std::string v = std::to_string(volume);
    // Pads the volume to its three columns: 7 becomes "  7", giving a line such as "  7DR1Heat".
    // The volume must have at most three digits, as 3 - v.size() is unsigned and would wrap, and
    // the rating must be one digit or the title would start too late.
    v.insert(0, 3 - v.size(), ' ');
    return v + code + std::to_string(rating) + title;
}

// The entry numbers of the search-form lines on rows 3 to 20 of a screen.
std::vector<int> listedEntries(const Screen& s) {
    std::vector<int> out;
    for (int row = 3; row <= 20; ++row) {
        const std::string text = rowOf(s, row);
        // The search form has a blank in column 1 and the number from column 2, as in " 7      7".
        // A list line such as "   7     7" has a blank in column 2 as well and is passed over.
        // std::stoi() skips the leading blank and stops at the blank after the number.
        if (text[0] == ' ' && text[1] >= '0' && text[1] <= '9') out.push_back(std::stoi(text));
    }
    return out;
}

// The number of record lines on rows 3 to 20.
int recordRows(const Screen& s) {
    int n = 0;
    // The comparison adds 0 or 1 for each row. A title that spills onto more rows would be counted
    // more than once, so this is used with titles that fit on their line.
    for (int row = 3; row <= 20; ++row) n += rowOf(s, row) != blankRow();
    return n;
}

// Runs a search with one typed text and a key for every pause; the entries
// it showed on its one page.
std::vector<int> searchFinds(void (*search)(), const std::string& text) {
    queueLine(text);
    queueKeys(1);
    search();
    // The finds must fit on one page: a second pause would find no key queued, and just the last
    // picture is read. The check also does not stop the test, hence the guard for an empty list
    // below.
    EXPECT_EQ(gRec.pauses.size(), 1u) << text;
    return gRec.pauses.empty() ? std::vector<int>{} : listedEntries(gRec.pauses.back());
}

TEST(RecordLines, SearchAndListFormsColumnByColumn) {
    std::vector<std::string> lines;
    // 123 entries are loaded so that numbers of one and three digits can be compared. Entry 7, at
    // index 6, gets a lower-case code to show that the code is written as stored.
    for (int i = 1; i <= 123; ++i)
        lines.push_back(recordLine(i, "DR", 3, "Title " + std::to_string(i)));
    lines[6] = "  7cm1Heat";
    setUpReport(lines, 5);
    clearScreen();
    writeSearchLine(session().table, 7, gCount);
    writeListLine(session().table, 7, gCount);
    writeListLine(session().table, 123, gCount);
    writeSearchLine(session().table, 123, gCount);
    // In the search form the number starts in column 2 and a longer one pushes the rest to the
    // right: the title starts at column 29 for entry 7 and at column 31 for entry 123. The list
    // form aligns the number on the right, so its titles start at column 31 for both.
    EXPECT_EQ(rowOf(theScreen(), 1).substr(0, 32), " 7      7    G       cm     Heat");
    EXPECT_EQ(rowOf(theScreen(), 2).substr(0, 34), "   7     7    G       cm      Heat");
    EXPECT_EQ(rowOf(theScreen(), 3).substr(0, 39), " 123   123   PG13     DR      Title 123");
    EXPECT_EQ(rowOf(theScreen(), 4).substr(0, 39), " 123    123   PG13     DR     Title 123");
}

TEST(RecordLines, ATitleThatPassesColumn80StartsOnItsOwnRow) {
    struct Case {
        int entry;
        std::size_t titleLength;
        bool ownRow;
    };
    // Entry 1 has 28 characters before its title, so 52 more end exactly at column 80 and a 53rd
    // moves the whole title down. Entry 10 has one digit more and 29 characters, so its limits are
    // 51 and 52.
    const Case cases[] = {{1, 52, false}, {1, 53, true}, {10, 51, false}, {10, 52, true}};
    for (const Case& c : cases) {
        std::vector<std::string> lines(10, recordLine(1, "DR", 1, "x"));
        const std::string title(c.titleLength, 't');
        lines[static_cast<std::size_t>(c.entry - 1)] = recordLine(9, "SF", 2, title);
        setUpReport(lines, 2);
        clearScreen();
        // Starts away from the top row so that the record line is on row 3 and the row below it
        // shows whether the title moved.
        moveCursor(3, 1);
        writeSearchLine(session().table, c.entry, gCount);
        const std::string where = "entry " + std::to_string(c.entry) + ", title " +
                                  std::to_string(c.titleLength) + "\n" + screenDump();
        const std::size_t before = c.entry < 10 ? 28 : 29;
        if (c.ownRow) {
            // A moved title leaves nothing behind: the rest of row 3 stays blank instead of
            // holding the part that would have fitted.
            EXPECT_EQ(rowOf(theScreen(), 3).substr(before), std::string(80 - before, ' ')) << where;
            EXPECT_EQ(rowOf(theScreen(), 4).substr(0, title.size()), title) << where;
        } else {
            EXPECT_EQ(rowOf(theScreen(), 3).substr(before), title) << where;
            EXPECT_EQ(rowOf(theScreen(), 4), blankRow()) << where;
        }
    }
}

TEST(RecordLines, LongTitleOnThePrinterButNotInAFile) {
    // One more than fits: the 28 characters of the lead and 53 of the title make 81. The printer
    // gets a line end before the title, while a file keeps the record on one line.
    const std::string t53(53, 't');
    const std::string lead = " 1      9    PG      SF     ";
    setUpReport({recordLine(9, "SF", 2, t53)}, 2);
    // Ends the open screen channel first, as the kind is then set by hand and channel::open() is
    // not called for the printer.
    static_cast<void>(channel::end());
    session().reports.channel.kind = ChannelKind::Printer;  // the job is read back, never printed
    writeSearchLine(session().table, 1, gCount);
    EXPECT_EQ(session().reports.channel.printed, lead + "\r\n" + t53 + "\r\n");
    session().reports.channel.printed.clear();  // an empty job is not handed to the spooler
    ASSERT_EQ(testing::failureText(channel::end()), std::nullopt);

    TempDir dir;
    ASSERT_EQ(testing::failureText(channel::open("long.txt")), std::nullopt);
    writeSearchLine(session().table, 1, gCount);
    // The file is read back after the channel has ended, when the report is complete.
    ASSERT_EQ(testing::failureText(channel::end()), std::nullopt);
    EXPECT_EQ(readFileBytes("long.txt"), lead + t53 + "\r\n");
}

TEST(ReportScreen, HeaderRecordLinesLegendAndPromptInPlace) {
    setUpReport({recordLine(4, "DR", 1, "Heat"), recordLine(5, "CM", 2, "Airplane!")}, 5);
    queueKeys(1);
    listAllEntries(session().table);
    ASSERT_EQ(gRec.pauses.size(), 1u);
    const Screen& s = gRec.pauses[0];
    EXPECT_EQ(rowOf(s, 1).substr(0, kHeader.size()), kHeader);
    // The 75 carets and 5 blanks account for the full 80 columns of the row.
    EXPECT_EQ(rowOf(s, 2), std::string(75, '^') + "     ");
    EXPECT_EQ(screen::cell(s, 1, 1), (Cell{'E', 11, 1}));
    EXPECT_EQ(screen::cell(s, 2, 75), (Cell{'^', 11, 1}));
    EXPECT_EQ(rowOf(s, 3).substr(0, 34), "   1     4    G       DR      Heat");
    EXPECT_EQ(screen::cell(s, 3, 4), (Cell{'1', 14, 1}));
    EXPECT_EQ(rowOf(s, 4).substr(0, 39), "   2     5    PG      CM      Airplane!");
    EXPECT_EQ(rowOf(s, 20), blankRow()) << "no ratings line in a report";
    // The first codes line is 78 characters long and the second 79, and both start at column 2. So
    // one blank is left at the end of row 21 and none on row 22.
    EXPECT_EQ(rowOf(s, 21), " " + kCodes1 + " ");
    EXPECT_EQ(rowOf(s, 22), " " + kCodes2);
    EXPECT_EQ(screen::cell(s, 21, 2), (Cell{'C', 12, 1}));
    EXPECT_EQ(rowOf(s, 23).substr(19, kPrompt.size()), kPrompt);
    EXPECT_EQ(screen::cell(s, 23, 20).fg, 14);
    // The header is written in colour 11 and the codes in 12, so this shows that the report puts
    // back the 14 on 1 it was started with.
    EXPECT_EQ(theScreen().fg, 14);
    EXPECT_EQ(theScreen().bg, 1);
}

TEST(Legend, RatingsLineOnlyOnTheAddScreen) {
    setUpReport({}, 8);
    clearScreen();
    // The argument asks for the ratings line. It goes on row 20, which record lines may use in a
    // report, so the report test above checks that the row stays blank there.
    printLegend(true);
    EXPECT_EQ(screenText(20, 14, 56), "Ratings: 0=No Rating, 1=G, 2=PG, 3=PG13, 4=R, 5=NC17 (X)");
    EXPECT_EQ(screen::cell(theScreen(), 20, 14).fg, 13);
    EXPECT_EQ(screenText(21, 2, 78), kCodes1);
    EXPECT_EQ(theScreen().fg, 14);
}

struct PagingCase {
    const char* name;
    int entries;
    std::function<bool(int)> matches;  // by entry number
    void (*report)();
    const char* typed;          // nullptr: the full list asks nothing
    std::vector<int> pageRows;  // record lines on the screen at each pause
};

TEST(Paging, PagesOnTheScreen) {
    auto all = [](int) { return true; };
    auto even = [](int i) { return i % 2 == 0; };
    // A search puts 15 lines on its first page and 16 on later ones, so 40 matches make 15, 16 and
    // 9. The full list takes 16 from the start and makes 16, 16 and 8. When the last match fills
    // its page, an empty page follows: 15 matches give 15 and 0, and 31 give 15, 16 and 0. Thirty
    // matches leave room on the second page, so there is no third.
    const std::vector<PagingCase> cases = {
        {"40 code matches", 40, all, codeSearch, "dr", {15, 16, 9}},
        {"40 code matches among 80 entries", 80, even, codeSearch, "DR", {15, 16, 9}},
        {"40 title matches", 40, all, titleSearch, "tape", {15, 16, 9}},
        {"40 rating matches", 40, all, ratingSearch, "g", {15, 16, 9}},
        {"15 matches end on a page of their own", 15, all, codeSearch, "dr", {15, 0}},
        {"31 matches", 31, all, codeSearch, "dr", {15, 16, 0}},
        {"no match", 20, [](int) { return false; }, codeSearch, "dr", {0}},
        {"list of 40", 40, all, fullList, nullptr, {16, 16, 8}},
        {"list of 16 ends on a page of its own", 16, all, fullList, nullptr, {16, 0}},
        {"list of 17", 17, all, fullList, nullptr, {16, 1}},
        {"empty list", 0, all, fullList, nullptr, {0}},
        {"30 volume matches", 30, all, volumeSearch, "7", {15, 15}},
        {"40 volume matches among 80 entries", 80, even, volumeSearch, "7", {15, 16, 9}},
    };
    for (const PagingCase& c : cases) {
        std::vector<std::string> lines;
        for (int i = 1; i <= c.entries; ++i) {
            // Entries that do not match differ in volume, code, rating and title, so the same
            // lines serve whichever search the case runs. With 80 entries and just the even ones
            // matching, a page must count matches and not entries read.
            lines.push_back(c.matches(i) ? recordLine(7, "DR", 1, "Tape " + std::to_string(i))
                                         : recordLine(8, "CM", 2, "Other " + std::to_string(i)));
        }
        setUpReport(lines, 3);
        if (c.typed != nullptr) queueLine(c.typed);
        // One key for each expected pause, so a page too many would run out of keys.
        queueKeys(static_cast<int>(c.pageRows.size()));
        c.report();
        std::vector<int> rows;
        for (const Screen& s : gRec.pauses) {
            rows.push_back(recordRows(s));
            EXPECT_EQ(rowOf(s, 1).substr(0, kHeader.size()), kHeader) << c.name;
        }
        EXPECT_EQ(rows, c.pageRows) << c.name;
    }
}

// The entry numbers of the record lines on rows 3 to 20 of a screen, in
// either form, and whether the last of them ends above row 21 (the row after
// it is blank or another record line's).
std::vector<int> entriesOnPage(const Screen& s) {
    std::vector<int> out;
    for (int row = 3; row <= 20; ++row) {
        const std::string text = rowOf(s, row);
        // The number starts at index 1 in the search form and at index 3 for a one-digit entry in
        // the list form, so a digit within the first four columns marks a record line. Title rows
        // begin with a letter here and are skipped. A blank row gives npos, which must be tested
        // before text[digit] is read.
        const std::size_t digit = text.find_first_not_of(' ');
        if (digit != std::string::npos && digit < 4 && text[digit] >= '0' && text[digit] <= '9')
            out.push_back(std::stoi(text));
    }
    return out;
}

// 30 entries of which entry 2 has a title of 117 characters and entry 3 one
// of 81: each takes three rows on the screen, in either form.
std::vector<std::string> thirtyWithLongTitles() {
    std::vector<std::string> lines;
    for (int i = 1; i <= 30; ++i)
        lines.push_back(recordLine(7, "DR", 1, "Tape " + std::to_string(i)));
    // Index 1 is entry 2. Its title is 5 + 112 = 117 characters, too long for the row of its
    // fields, so it starts on a new row and takes 80 and then 37 characters. Entry 3 has 5 + 76 =
    // 81 characters, which take 80 and then 1.
    lines[1] = recordLine(7, "DR", 1, "Tape " + std::string(112, 'l'));
    lines[2] = recordLine(7, "DR", 1, "Tape " + std::string(76, 'w'));
    return lines;
}

TEST(Paging, APageEndsBeforeARecordLineThatWouldReachTheLegend) {
    struct Case {
        const char* name;
        void (*report)();
        const char* typed;
        std::vector<std::vector<int>> pages;  // entries on the screen at each pause
    };
    // Entries 15 to 30, 16 one-row lines. They fill the second page in both the searches and the
    // list, which is why an empty third page is expected.
    std::vector<int> fifteenOn(16);
    for (int i = 0; i < 16; ++i) fifteenOn[static_cast<std::size_t>(i)] = 15 + i;
    // Entries 1 to 14: twelve take one row and two take three, together the 18 rows from 3 to 20.
    // The page ends here for want of rows, before the usual count of lines is reached.
    std::vector<int> firstFourteen(14);
    for (int i = 0; i < 14; ++i) firstFourteen[static_cast<std::size_t>(i)] = 1 + i;
    // Entries 1 to 14 fill rows 3 to 20; entry 15 would be written on row 21.
    const std::vector<Case> cases = {
        {"list", fullList, nullptr, {firstFourteen, fifteenOn, {}}},
        {"title search", titleSearch, "tape", {firstFourteen, fifteenOn, {}}},
        {"rating search", ratingSearch, "g", {firstFourteen, fifteenOn, {}}},
        {"code search", codeSearch, "dr", {firstFourteen, fifteenOn, {}}},
        {"volume search", volumeSearch, "7", {firstFourteen, fifteenOn, {}}},
    };
    for (const Case& c : cases) {
        setUpReport(thirtyWithLongTitles(), 5);
        if (c.typed != nullptr) queueLine(c.typed);
        queueKeys(static_cast<int>(c.pages.size()));
        c.report();
        std::vector<std::vector<int>> pages;
        for (const Screen& pause : gRec.pauses) {
            pages.push_back(entriesOnPage(pause));
            EXPECT_EQ(rowOf(pause, 1).substr(0, kHeader.size()), kHeader) << c.name;
            EXPECT_EQ(rowOf(pause, 21), " " + kCodes1 + " ") << c.name;
        }
        EXPECT_EQ(pages, c.pages) << c.name << "\n" << screenDump();
        // Both long titles are whole on the first page.
        ASSERT_FALSE(gRec.pauses.empty());
        // Entry 1 is on row 3 and the fields of entry 2 on row 4, so the first long title has rows
        // 5 and 6. The fields of entry 3 follow on row 7 and its title on rows 8 and 9, with a
        // single "w" left over for the last.
        const Screen& first = gRec.pauses[0];
        EXPECT_EQ(rowOf(first, 5), "Tape " + std::string(75, 'l')) << c.name;
        EXPECT_EQ(rowOf(first, 6).substr(0, 37), std::string(37, 'l')) << c.name;
        EXPECT_EQ(rowOf(first, 8), "Tape " + std::string(75, 'w')) << c.name;
        EXPECT_EQ(rowOf(first, 9).substr(0, 2), "w ") << c.name;
    }
}

TEST(Paging, ARecordLineTallerThanAPageIsWrittenWholeOnAPageOfItsOwn) {
    std::vector<std::string> lines;
    for (int i = 1; i <= 6; ++i)
        lines.push_back(recordLine(7, "DR", 1, "Tape " + std::to_string(i)));
    const std::string huge(80 * 20, 'h');  // 21 rows with its entry's fields
    lines[3] = recordLine(7, "DR", 1, huge);
    setUpReport(lines, 5);
    queueKeys(3);
    listAllEntries(session().table);
    ASSERT_EQ(gRec.pauses.size(), 3u) << screenDump();
    // Entry 4 needs 21 rows where a page has 18, so the first page stops after three lines
    // although most of it is free. The entries after it start again on a page of their own.
    EXPECT_EQ(entriesOnPage(gRec.pauses[0]), (std::vector<int>{1, 2, 3}));
    // The screen scrolled under the huge title: its last rows are on the screen.
    EXPECT_EQ(rowOf(gRec.pauses[1], 20), std::string(80, 'h'));
    EXPECT_EQ(entriesOnPage(gRec.pauses[2]), (std::vector<int>{5, 6}));
}

TEST(Paging, AFirstRecordLineTallerThanAPageIsWrittenOnTheFirstPage) {
    // No empty page before it: the rows it needs are more than any page has,
    // so a fresh page would not hold it either.
    const struct {
        const char* name;
        void (*report)();
        const char* typed;
        int choice;
    } cases[] = {
        {"list", fullList, nullptr, 5},
        {"title search", titleSearch, "tape", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines;
        // The title has 1605 characters and takes 21 rows, with one more for the fields. It begins
        // with "Tape" so that the title search finds it too.
        lines.push_back(recordLine(7, "DR", 1, "Tape " + std::string(80 * 20, 'h')));
        for (int i = 2; i <= 4; ++i)
            lines.push_back(recordLine(7, "DR", 1, "Tape " + std::to_string(i)));
        setUpReport(lines, c.choice);
        if (c.typed != nullptr) queueLine(c.typed);
        // One key more than the two pauses expected, so that an empty page before the huge line
        // would be recorded as a third pause and not stop the run for lack of a key.
        queueKeys(3);
        c.report();
        ASSERT_EQ(gRec.pauses.size(), 2u) << screenDump();
        // The screen scrolled under the huge title: its last rows are there.
        EXPECT_EQ(rowOf(gRec.pauses[0], 20), std::string(80, 'h'));
        EXPECT_EQ(entriesOnPage(gRec.pauses[1]), (std::vector<int>{2, 3, 4}));
    }
}

// Compares screenRows(), which works out the height of a record line in advance, with the rows
// that writing the same items really takes. Paging depends on the two agreeing: a height too small
// would let a line run into the legend. In most fixed cases eight items make up the 28 characters
// before the title, so a title of 52 fills the row and one of 53 moves down.
TEST(Paging, RowsOfARecordLineAreThoseTheScreenWrites) {
    // Item lengths (number, separators, fields, title) around the places where
    // an item starts a new row or a row is filled exactly.
    const std::vector<std::vector<std::size_t>> cases = {
        {3, 3, 3, 3, 4, 5, 2, 5, 52},
        {3, 3, 3, 3, 4, 5, 2, 5, 53},
        {3, 3, 3, 3, 4, 5, 2, 5, 0},
        {3, 3, 3, 3, 4, 5, 2, 5, 80},
        {3, 3, 3, 3, 4, 5, 2, 5, 81},
        {3, 3, 3, 3, 4, 5, 2, 5, 160},
        {3, 3, 3, 3, 4, 5, 2, 5, 161},
        {4, 3, 3, 3, 0, 5, 2, 6, 50},
        {80, 1},
        {80, 0, 1},
        {79, 1, 1},
        {81},
        {0},
        {200, 3, 90},
    };
    std::vector<std::vector<std::size_t>> all = cases;
    // A fixed seed gives the same 300 cases in every run, so a failure can be repeated. The
    // unsigned product may overflow, which simply wraps.
    unsigned seed = 12345;
    for (int n = 0; n < 300; ++n) {
        std::vector<std::size_t> items;
        for (int k = 0; k < 9; ++k) {
            seed = seed * 1103515245u + 12345u;
            // The low bits of such a generator repeat quickly, so the lowest eight are dropped.
            // The first eight items get 0 to 89 characters and the ninth, in the title's place, 0
            // to 399, enough for several rows.
            items.push_back((seed >> 8) % (k == 8 ? 400 : 90));
        }
        all.push_back(items);
    }
    for (const std::vector<std::size_t>& lengths : all) {
        std::vector<std::string> texts;
        for (std::size_t n : lengths) texts.emplace_back(n, 'x');
        // The views point into texts, so they are made once it has its final size; adding a string
        // later could move the others.
        std::vector<std::string_view> items(texts.begin(), texts.end());
        // A screen of its own, cleared so that writing starts on row 1. The row after the line end
        // less 1 is then the number of rows used.
        Screen s;
        screen::clear(s);
        for (std::string_view item : items) screen::writeText(s, item);
        screen::lineEnd(s);
        const long written = s.row - 1;
        if (written >= kRows - 2) continue;  // scrolled: not measurable this way
        std::string shown;
        for (std::size_t n : lengths) shown += std::to_string(n) + " ";
        EXPECT_EQ(screenRows(items), written) << shown;
    }
}

TEST(Paging, LaterPagesContinueWithTheNextMatch) {
    std::vector<std::string> lines;
    for (int i = 1; i <= 80; ++i) {
        // Even entries match "hl" and odd ones do not. The 15th match is thus entry 30 and the
        // 31st, the last of the second page, entry 62. A page that went on from the wrong entry
        // would repeat or miss one at these borders.
        lines.push_back(recordLine(i % 2 == 0 ? 3 : 4, i % 2 == 0 ? "HL" : "TH", 1, "T"));
    }
    setUpReport(lines, 3);
    queueLine("hl");
    queueKeys(3);
    searchByCode(session().table, session().codePageCount);
    ASSERT_EQ(gRec.pauses.size(), 3u);
    EXPECT_EQ(listedEntries(gRec.pauses[0]).front(), 2);
    EXPECT_EQ(listedEntries(gRec.pauses[0]).back(), 30);
    EXPECT_EQ(listedEntries(gRec.pauses[1]).front(), 32);
    EXPECT_EQ(listedEntries(gRec.pauses[1]).back(), 62);
    EXPECT_EQ(listedEntries(gRec.pauses[2]).front(), 64);
    EXPECT_EQ(listedEntries(gRec.pauses[2]).back(), 80);
}

TEST(Paging, EscAtAPauseRestartsWithoutSaving) {
    // Twenty entries make pages of 16 and 4, so there are just two pauses. Index 0 leaves at the
    // first, and index 1 sends one F1 to pass it and then Esc at the last.
    for (int pauseIndex : {0, 1}) {  // within the report, and at its end
        TempDir dir;
        std::string file = std::string(kSentinelLine) + "\r\n";
        std::vector<std::string> lines;
        for (int i = 1; i <= 20; ++i) {
            lines.push_back(recordLine(i, "DR", 1, "Tape " + std::to_string(i)));
            file += lines.back() + "\r\n";
        }
        // The catalogue also goes to disk, although the report uses the one in memory, so that the
        // test can see that Esc neither rewrites the file nor leaves a backup.
        writeFileBytes(kCatalogueFile, file);
        setUpReport(lines, 5);
        queueKeys(pauseIndex, KeyF1);  // function keys continue
        queueKeys(1, kKeyEsc);
        EXPECT_THROW(listAllEntries(session().table), RestartRequest) << pauseIndex;
        EXPECT_EQ(gRec.pauses.size(), static_cast<std::size_t>(pauseIndex + 1));
        EXPECT_EQ(readFileBytes(kCatalogueFile), file);
        EXPECT_FALSE(std::filesystem::exists(kBackupFile));
        // That the restart discards all state is runProgram's part (menu tests).
    }
}

TEST(ReportFile, HoldsExactlyTheReportAndTheNextReportIsShown) {
    TempDir dir;
    // Entries 1 and 3 match "DR" whatever the case of their code. Entry 3 has 28 characters before
    // a title of 60, which would pass column 80 on the screen but stays on one line in the file.
    setUpReport({recordLine(7, "DR", 1, "Heat"), recordLine(12, "CM", 4, "Airplane!"),
                 recordLine(7, "dr", 0, std::string(60, 'w'))},
                3);
    // These two lines answer chooseOutputDestination(): the choice of a file, then its name. The
    // search text is queued after that call, when both are used up.
    queueLine("3");
    queueLine("codes.txt");
    chooseOutputDestination();
    ASSERT_EQ(session().reports.channel.kind, ChannelKind::File);
    queueLine("DR");
    queueKeys(1);
    searchByCode(session().table, session().codePageCount);
    // The file has no blank before the codes lines, unlike the screen, and ends with a line
    // holding a form feed.
    const std::string expected = kHeader + "\r\n" + std::string(75, '^') + "\r\n" +
                                 " 1      7    G       DR     Heat\r\n" +
                                 " 3      7    --      dr     " + std::string(60, 'w') + "\r\n" +
                                 kCodes1 + "\r\n" + kCodes2 + "\r\n" + "\x0c\r\n";
    EXPECT_EQ(readFileBytes("codes.txt"), expected);
    ASSERT_EQ(gRec.pauses.size(), 1u);
    const Screen& s = gRec.pauses[0];
    EXPECT_EQ(rowOf(s, 1), blankRow()) << "the report went to the file";
    EXPECT_EQ(rowOf(s, 21), " " + kCodes1 + " ") << "the final pause is on the screen";
    EXPECT_EQ(rowOf(s, 23).substr(19, kPrompt.size()), kPrompt);
    // A redirection lasts for one report. The second search below must therefore show its find on
    // the screen and leave the file as it was.
    EXPECT_EQ(session().reports.channel.kind, ChannelKind::Screen);

    // The first search was handed this count by reference, so it is set back to the value
    // setUpReport() gives before the next search starts.
    session().codePageCount = 1;
    queueLine("cm");
    queueKeys(1);
    searchByCode(session().table, session().codePageCount);
    ASSERT_EQ(gRec.pauses.size(), 2u);
    EXPECT_EQ(listedEntries(gRec.pauses[1]), std::vector<int>{2});
    EXPECT_EQ(readFileBytes("codes.txt"), expected);
}

TEST(ReportFile, ARefusedWriteIsToldBeforeTheFinalPause) {
    setUpReport({recordLine(7, "DR", 1, "Heat")}, 5);
    queueLine("3");
    // Linux lets this device be opened but refuses writes to it with "No space left on device". So
    // choosing the destination succeeds and the failure comes while the report is written.
    queueLine("/dev/full");
    chooseOutputDestination();
    ASSERT_EQ(session().reports.channel.kind, ChannelKind::File);
    queueKeyAfterMessage();
    listAllEntries(session().table);
    ASSERT_EQ(gRec.pauses.size(), 1u);
    // The message is still on row 10 when the final pause is reached, so it was written before
    // that pause and not cleared by it.
    EXPECT_EQ(rowOf(gRec.pauses[0], 10).substr(9, 47),
              "Cannot write /dev/full: No space left on device");
    EXPECT_EQ(session().reports.channel.kind, ChannelKind::Screen);
}

TEST(ReportFile, RedirectedReportsMakeNoPausesAndOneHeader) {
    for (void (*report)() : {fullList, codeSearch}) {
        TempDir dir;
        std::vector<std::string> lines;
        for (int i = 1; i <= 40; ++i) lines.push_back(recordLine(i, "DR", 1, "Tape"));
        setUpReport(lines, 5);
        queueLine("3");
        queueLine("all.txt");
        chooseOutputDestination();
        // The code search asks for its text and the full list does not; an extra line would answer
        // the list's pause instead.
        if (report == codeSearch) queueLine("dr");
        queueKeys(1);
        report();
        EXPECT_EQ(gRec.pauses.size(), 1u) << "only the final pause";
        const std::string bytes = readFileBytes("all.txt");
        std::size_t headers = 0;
        for (std::size_t at = bytes.find(kHeader); at != std::string::npos;
             at = bytes.find(kHeader, at + 1)) {
            ++headers;
        }
        EXPECT_EQ(headers, 1u);
        std::size_t lineEnds = 0;
        for (std::size_t at = bytes.find("\r\n"); at != std::string::npos;
             at = bytes.find("\r\n", at + 1)) {
            ++lineEnds;
        }
        EXPECT_EQ(lineEnds, 2u + 40u + 2u + 1u);
    }
}

// A spooler that cannot be reached, so that no test ever prints.
struct NoSpooler {
    NoSpooler() {
        // Copied into a string at once, as the pointer from getenv() may no longer be valid after
        // setenv().
        if (const char* old = std::getenv("CUPS_SERVER")) previous = old;
        setenv("CUPS_SERVER", "127.0.0.1:9", 1);
    }
    ~NoSpooler() {
        if (previous) {
            setenv("CUPS_SERVER", previous->c_str(), 1);
        } else {
            unsetenv("CUPS_SERVER");
        }
    }
    // A copy would put the environment back a second time, possibly while the original is still
    // needed.
    NoSpooler(const NoSpooler&) = delete;
    NoSpooler& operator=(const NoSpooler&) = delete;
    // Stays empty when the variable was not set, so that the destructor removes it instead of
    // leaving an empty value.
    std::optional<std::string> previous;
};

TEST(ReportPrinter, ARefusedJobIsToldAndTheScreenComesBack) {
    NoSpooler noSpooler;
    setUpReport({recordLine(7, "DR", 1, "Heat")}, 5);
    static_cast<void>(channel::end());
    // The kind is set by hand because no spooler can be reached; the refusal then comes when the
    // finished report is submitted, which is the case wanted here.
    session().reports.channel.kind = ChannelKind::Printer;
    session().reports.channel.name = "LPT1:";
    queueKeyAfterMessage();
    listAllEntries(session().table);
    ASSERT_EQ(gRec.pauses.size(), 1u);
    // Just the first 18 characters are compared, as the reason that follows is the spooler's and
    // may vary.
    EXPECT_EQ(rowOf(gRec.pauses[0], 10).substr(9, 18), "Cannot write LPT1:");
    EXPECT_EQ(session().reports.channel.kind, ChannelKind::Screen);
    // The refused text is dropped, so a later report to the printer would not carry it along.
    EXPECT_EQ(session().reports.channel.printed, "");
}

TEST(Searches, EmptyCatalogueShowsHeaderLegendAndPause) {
    struct Case {
        void (*report)();
        const char* typed;
    };
    const Case cases[] = {{titleSearch, "x"},
                          {volumeSearch, "1"},
                          {codeSearch, "DR"},
                          {ratingSearch, "G"},
                          {fullList, nullptr}};
    for (const Case& c : cases) {
        setUpReport({}, 1);
        if (c.typed != nullptr) queueLine(c.typed);
        queueKeys(1);
        c.report();
        ASSERT_EQ(gRec.pauses.size(), 1u);
        EXPECT_EQ(rowOf(gRec.pauses[0], 1).substr(0, kHeader.size()), kHeader);
        EXPECT_EQ(recordRows(gRec.pauses[0]), 0);
        EXPECT_EQ(rowOf(gRec.pauses[0], 22), " " + kCodes2);
    }
}

// An empty text would be found in every title, so the title search asks for no more and draws no
// report. The other searches do run with an empty text and have cases for it below. No pause key
// is queued here because none is needed.
TEST(Searches, EmptyTitleTextReturnsAtOnce) {
    setUpReport({recordLine(1, "DR", 1, "Heat")}, 1);
    queueLine("");
    searchByTitle(session().table, session().titlePageCount);
    EXPECT_TRUE(gRec.pauses.empty());
    EXPECT_EQ(screenText(10, 10, 34), "Type in search string for title...");
    EXPECT_EQ(rowOf(theScreen(), 1), blankRow()) << "no header";
}

// The prompt screen of a search: cleared, the prompt at row 10, column 10,
// the cursor after it.
void expectPromptAt10(const std::string& prompt) {
    ASSERT_TRUE(gRec.firstWait.has_value());
    const Screen& asked = *gRec.firstWait;
    // Nine blanks, the prompt and the filling make 80 columns. The prompt may have at most 71
    // characters, or the unsigned difference would wrap.
    EXPECT_EQ(rowOf(asked, 10),
              std::string(9, ' ') + prompt + std::string(71 - prompt.size(), ' '));
    EXPECT_EQ(rowOf(asked, 1), blankRow());
    EXPECT_EQ(asked.row, 10);
    EXPECT_EQ(asked.col, 10 + static_cast<int>(prompt.size()));
}

struct FindCase {
    const char* typed;
    std::vector<int> found;
};

TEST(Searches, TitleIgnoresCaseAndListsAnEntryOnce) {
    // Entry 3 holds "star" twice to show that it is listed once. In entry 7 the word comes after
    // 140 other characters, so the whole title must be searched.
    const std::vector<std::string> lines = {
        recordLine(1, "DR", 1, "Star Wars"),
        recordLine(2, "SF", 1, "STAR TREK"),
        recordLine(3, "SF", 1, "star star"),
        recordLine(4, "DR", 1, "Gone with the Wind"),
        recordLine(5, "SF", 1, "Starman"),
        recordLine(6, "SF", 1, ""),
        recordLine(7, "DR", 1, std::string(140, 'x') + "Needle"),
        recordLine(8, "DR", 1, "caf\x82"),
    };
    // "star " keeps its blank and so leaves out Starman, while "xneedle" is found across the two
    // parts of the long title. The bytes 0x82 and 0x90 are not taken as two cases of one letter,
    // so "caf\x90" finds nothing.
    const std::vector<FindCase> cases = {
        {"star", {1, 2, 3, 5}},
        {"STAR", {1, 2, 3, 5}},
        {"star ", {1, 2, 3}},
        {"wind", {4}},
        {"Gone with the Wind, the long cut", {}},
        {"n", {4, 5, 7}},
        {" ", {1, 2, 3, 4}},
        {"xneedle", {7}},
        {"needlex", {}},
        {"CAF\x82", {8}},  // only a to z have another case
        {"caf\x90", {}},
    };
    for (const FindCase& c : cases) {
        setUpReport(lines, 1);
        EXPECT_EQ(searchFinds(titleSearch, c.typed), c.found) << '"' << c.typed << '"';
    }
    // Each setup clears gRec, so this is the question screen of the last case. Unlike the other
    // three searches, this one takes its text on the row below the prompt.
    const Screen& asked = *gRec.firstWait;
    EXPECT_EQ(rowOf(asked, 10).substr(9, 34), "Type in search string for title...");
    EXPECT_EQ(asked.row, 11);
    EXPECT_EQ(asked.col, 10);
}

TEST(Searches, VolumeComparesLeadingNumbers) {
    const std::vector<std::string> lines = {
        "  7DR1Seven",     " 17DR1Seventeen", " 70DR1Seventy",
        "   DR1No volume", "  0DR1Zero",      " 07DR1Padded",
    };
    // Volumes are compared as numbers, so " 07" equals 7 while 17 and 70 do not. Text without a
    // number counts as 0 and finds both the blank volume and the zero. Near 7 single precision has
    // steps of about 0.0000005, so 7.0000001 rounds to 7, but 7.001 does not.
    const std::vector<FindCase> cases = {
        {"7", {1, 6}},         {"07", {1, 6}}, {"7.0", {1, 6}}, {" 7", {1, 6}},
        {"7.0000001", {1, 6}},  // the same number once kept in single precision
        {"7.001", {}},         {"", {4, 5}},   {"abc", {4, 5}}, {"17", {2}},
    };
    for (const FindCase& c : cases) {
        setUpReport(lines, 2);
        EXPECT_EQ(searchFinds(volumeSearch, c.typed), c.found) << '"' << c.typed << '"';
        EXPECT_EQ(gRec.pauses.size(), 1u);
    }
    setUpReport(lines, 2);
    searchFinds(volumeSearch, "x");
    expectPromptAt10("Enter Tape Volume Number: ");
}

TEST(Searches, CodeIsUpperCasedOnBothSides) {
    const std::vector<std::string> lines = {"  1DR1A", "  2dr1B", "  3Dr1C", "  4CM1D", "  5"};
    // The whole code must match, so "d" and "DR " find nothing. Entry 5 stops after its volume and
    // has an empty code, which is what an empty text finds.
    const std::vector<FindCase> cases = {
        {"dr", {1, 2, 3}}, {"DR", {1, 2, 3}}, {"cM", {4}}, {"", {5}}, {"d", {}}, {"DR ", {}},
    };
    for (const FindCase& c : cases) {
        setUpReport(lines, 3);
        EXPECT_EQ(searchFinds(codeSearch, c.typed), c.found) << '"' << c.typed << '"';
    }
    setUpReport(lines, 3);
    searchFinds(codeSearch, "x");
    expectPromptAt10("Enter Code to search for: ");
}

TEST(Searches, RatingTextsBecomeLabels) {
    std::vector<std::string> lines;
    for (int digit : {0, 1, 2, 3, 4, 5, 7}) lines.push_back(recordLine(1, "DR", digit, "T"));
    // Entries 1..7 carry " -- ", " G  ", " PG ", "PG13", " R  ", "NC17" and no label.
    const std::vector<FindCase> cases = {
        {"g", {2}}, {"G", {2}},    {"pg", {3}},   {"PG13", {4}}, {"pg13", {4}},
        {"r", {5}}, {"nc17", {6}}, {"--", {1}},   {"", {1}},     {"0", {}},
        {"1", {}},  {"3", {}},     {"5", {}},     {"x", {}},     {" g ", {}},
        {"g ", {}}, {"-", {}},     {" PG ", {3}},  // compared exactly, blanks included
    };
    // The typed text is turned into a label and compared with the entry's: "pg" finds " PG ", and
    // an empty text finds " -- ", the label of rating 0, not entry 7 without one. Digits are not
    // accepted in place of a label, so "3" does not find PG13.
    for (const FindCase& c : cases) {
        setUpReport(lines, 4);
        EXPECT_EQ(searchFinds(ratingSearch, c.typed), c.found) << '"' << c.typed << '"';
    }
    setUpReport(lines, 4);
    searchFinds(ratingSearch, "x");
    expectPromptAt10("Enter Rating to search for: ");
}

// LC_CTYPE and KORVANEL_REPORT_ENCODING for a test's length.
struct ReportEncoding {
    ReportEncoding(const char* locale, const std::string& setting)
        : saved(std::setlocale(LC_CTYPE, nullptr)) {
        // setlocale() returns null and changes nothing when the locale is not installed. The tests
        // look at ok and then skip the case, as the encoding under test would not be in force.
        ok = std::setlocale(LC_CTYPE, locale) != nullptr;
        Settings s;
        s.reportEncoding = setting;
        applySettings(s);
    }
    ~ReportEncoding() {
        std::setlocale(LC_CTYPE, saved.c_str());
        // Puts back default settings, not the ones before, so a test that needs other settings has
        // to apply them after this object is gone.
        applySettings(Settings());
    }
    ReportEncoding(const ReportEncoding&) = delete;
    ReportEncoding& operator=(const ReportEncoding&) = delete;
    std::string saved;
    bool ok = false;
};

// The file the full list of these lines leaves as a report file.
std::string listedToFile(const std::vector<std::string>& lines) {
    // The result is read before dir is destroyed, so the caller gets the bytes although the
    // directory lasts just for this call.
    TempDir dir;
    setUpReport(lines, 5);
    queueLine("3");
    queueLine("list.txt");
    chooseOutputDestination();
    // For the pause at the end, which comes on the screen even when the report goes to a file.
    queueKeys(1);
    listAllEntries(session().table);
    return readFileBytes("list.txt");
}

// The lines of a report file, without their CR LF.
std::vector<std::string> fileLines(const std::string& bytes) {
    std::vector<std::string> out;
    // The closing CR LF does not add an empty line: "a\r\nb\r\n" gives two. Without a line end at
    // the close, the rest is taken as the last line and the loop stops.
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", at);
        out.push_back(bytes.substr(at, end - at));
        at = end == std::string::npos ? bytes.size() : end + 2;
    }
    return out;
}

// Titles as code page 437 bytes. The second is written as two literals because "b" and "e" are hex
// digits and would otherwise be read as part of the \x81 escape.
const std::vector<std::string> kAccentedLines = {
    recordLine(3, "CM", 1, "Am\x82lie"),
    recordLine(12, "DR", 3,
               "Der Himmel \x81"
               "ber Berlin"),
    recordLine(40, "SF", 2, "\xE0 \xB0\xB1\xB2 \x9C 5 \xAB\xBB \xE1"),
    recordLine(7, "TH", 4, "Heat"),
};

TEST(ReportFile, UnderAUtf8LocaleTitlesAreTheCharactersTheScreenShowed) {
    ReportEncoding utf8("C.UTF-8", "");
    if (!utf8.ok) GTEST_SKIP() << "the C.UTF-8 locale is not installed";
    setUpReport(kAccentedLines, 5);
    queueKeys(1);
    listAllEntries(session().table);
    ASSERT_EQ(gRec.pauses.size(), 1u);
    // Copied because listedToFile() below runs setUpReport() again, which empties gRec.
    const Screen shown = gRec.pauses[0];

    const std::string bytes = listedToFile(kAccentedLines);
    // nextUtf8() moves pos on past the character it reads, so the loop has no step of its own.
    for (std::size_t pos = 0; pos < bytes.size();)
        ASSERT_TRUE(cp437::nextUtf8(bytes, pos).has_value()) << "not UTF-8 at byte " << pos - 1;
    const std::vector<std::string> lines = fileLines(bytes);
    // Two header lines, one for each entry, and three at the end: two of codes and the form feed.
    ASSERT_EQ(lines.size(), 2 + kAccentedLines.size() + 3);
    for (std::size_t i = 0; i < kAccentedLines.size(); ++i) {
        std::string row = cp437::glyphText(rowOf(shown, 3 + static_cast<int>(i)));
        row.erase(row.find_last_not_of(' ') + 1);
        EXPECT_EQ(lines[2 + i], row);
    }
    EXPECT_NE(bytes.find("Am\xC3\xA9lie"), std::string::npos);
    EXPECT_EQ(lines[0], kHeader);
    EXPECT_EQ(lines.back(), "\x0c") << "the form feed line is kept";
}

TEST(ReportFile, AnAsciiOnlyReportIsTheSameUnderEveryLocaleAndSetting) {
    const std::vector<std::string> lines = {recordLine(3, "CM", 1, "Heat"),
                                            recordLine(4, "DR", 2, "Tab\there ~ \x01\x7F"),
                                            recordLine(5, "SF", 9, "Alien")};
    std::string before;
    {
        // Lives in its own block so that the locale and settings are put back before the loop sets
        // others.
        ReportEncoding codePage("C", "");
        ASSERT_TRUE(codePage.ok);
        before = listedToFile(lines);
    }
    // The tab and the bytes 0x01 and 0x7F reach the file as they are. The loop below expects the
    // same under UTF-8, so they must not turn into the pictures the screen shows for them.
    EXPECT_EQ(fileLines(before)[3], "   2     4    PG      DR      Tab\there ~ \x01\x7F");
    for (const std::string setting : {"", "cp437", "utf-8"}) {
        ReportEncoding utf8("C.UTF-8", setting);
        if (!utf8.ok) GTEST_SKIP() << "the C.UTF-8 locale is not installed";
        EXPECT_EQ(listedToFile(lines), before) << setting;
    }
}

TEST(ReportFile, TheCodePagesBytesUnderAnotherLocaleOrWhenTheSettingAsks) {
    const std::string title = "Am\x82lie \xB0";
    const std::string asUtf8 = "Am\xC3\xA9lie \xE2\x96\x91";
    // With no setting the locale decides, and a known setting overrides it in either direction,
    // whatever its case. "latin1" is not a known one here and leaves the choice to the UTF-8
    // locale.
    const struct {
        const char* locale;
        std::string setting;
        std::string title;
    } cases[] = {
        {"C", "", title},
        {"C", "CP437", title},
        {"C", "utf-8", asUtf8},
        {"C.UTF-8", "", asUtf8},
        {"C.UTF-8", "cp437", title},
        {"C.UTF-8", "UTF8", asUtf8},
        {"C.UTF-8", "latin1", asUtf8},
    };
    for (const auto& c : cases) {
        ReportEncoding encoding(c.locale, c.setting);
        // Passes over just the cases whose locale is not installed, so those under "C" are still
        // checked.
        if (!encoding.ok) continue;
        const std::vector<std::string> lines =
            fileLines(listedToFile({recordLine(3, "CM", 1, title)}));
        ASSERT_GT(lines.size(), 2u);
        EXPECT_EQ(lines[2], "   1     3    G       CM      " + c.title)
            << c.locale << " " << c.setting;
    }
}

TEST(ReportFile, TheEncodingAndTheArticlesAreReadFromTheEnvironment) {
    const std::vector<std::pair<const char*, const char*>> values = {
        {"KORVANEL_REPORT_ENCODING", "cp437"}, {"KORVANEL_ARTICLES", "the,die"}};
    std::vector<std::optional<std::string>> before;
    for (const auto& [name, value] : values) {
        const char* old = std::getenv(name);
        // The old value is copied before setenv() replaces it, and an empty optional marks a
        // variable that was not set.
        before.push_back(old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value, 1);
    }
    const Settings set = settingsFromEnvironment();
    for (const auto& [name, value] : values) unsetenv(name);
    const Settings unset = settingsFromEnvironment();
    // Both readings are finished by now, so the environment can go back before the checks.
    // Variables that were not set before have already been removed and stay so.
    for (std::size_t i = 0; i < values.size(); ++i)
        if (before[i]) setenv(values[i].first, before[i]->c_str(), 1);
    EXPECT_EQ(set.reportEncoding, "cp437");
    EXPECT_EQ(set.articles, "the,die");
    EXPECT_EQ(unset.reportEncoding, "");
    EXPECT_EQ(unset.articles, "");
}

}  // namespace
}  // namespace korvanel
