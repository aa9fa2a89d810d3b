// Options 7 to 9 in the built program: adding, refusing, editing (an empty
// answer keeping its field), deleting and sorting, each checked on the screen
// and in "videos.dat" afterwards; and
// what is on disk kept whatever happens around them: an empty first line, an
// entry accepted at option 8 when the program is then ended, a second
// program on the same catalogue, a line added by hand while the program runs.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/catalogue_file.h"
#include "support/scripted_terminal.h"
#include "support/tmux_driver.h"
#include "support/tools.h"

namespace korvanel::testing {
namespace {

// Text of the main menu's prompt. The tests take its appearance as the sign that the program has
// started, or that an option has ended and the next choice can be typed.
constexpr const char* kMenuMark = "Select number...";

// Each test writes a catalogue through start or startWith, drives the program with menu and
// answer, and compares the bytes on disk through file(). An ASSERT inside a helper leaves only
// that helper, so the helpers look at HasFatalFailure themselves and do nothing once an earlier
// wait has failed. start or startWith must come first: the other helpers that type or read the
// screen dereference session.
class EditingE2E : public ::testing::Test {
  protected:
    // Runs ahead of the test body, so the check for tmux comes before start creates a session.
    void SetUp() override { KORVANEL_NEEDS("tmux"); }
    // Writes the catalogue and starts the program at its main menu.
    void start(const std::vector<std::string>& entries) { startWith(catalogueOf(entries)); }
    // The same with the file's bytes as given.
    void startWith(const std::string& bytes) {
        // Taken anew at each start, so a test that loops over cases compares with the bytes of its
        // own round.
        original = bytes;
        writeFileBytes(dir.path / "videos.dat", original);
        // The new session is built before the assignment destroys the old one. A test that starts
        // again must therefore call session.reset() first, or two programs would meet on one
        // catalogue and the second would be refused.
        session = std::make_unique<TmuxSession>(dir.path);
        ASSERT_TRUE(session->waitForText(kMenuMark)) << session->screen();
    }
    // Waits for the prompt, then types the answer and Enter. After a failed wait the rest of the
    // test is skipped rather than waited out.
    void answer(std::string_view prompt, std::string_view text) {
        // The qualifier is needed: the bare name would find this member, which hides the free
        // function of the same name.
        if (!HasFatalFailure()) testing::answer(*session, prompt, text);
    }
    // Waits for the menu before typing, so a choice cannot land in a prompt that the previous
    // option still has open.
    void menu(std::string_view choice) {
        if (HasFatalFailure()) return;
        ASSERT_TRUE(session->waitForText(kMenuMark)) << session->screen();
        session->typeLine(choice);
    }
    // The row's text from a column on, without trailing blanks.
    std::string at(int row, int col) {
        // Rows and columns count from 1, as on a terminal, hence the subtraction before each
        // index. A row or column beyond the text gives an empty string, which makes a comparison
        // fail instead of the test crash.
        const std::vector<std::string> rows = session->lines();
        if (row > static_cast<int>(rows.size())) return {};
        std::string r = rows[static_cast<std::size_t>(row - 1)];
        // On a row of blanks find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
        // row is erased.
        r.erase(r.find_last_not_of(' ') + 1);
        // substr throws when its start lies past the end, so a short row is caught here: five
        // characters asked for column 10 give an empty string.
        if (static_cast<int>(r.size()) < col) return {};
        return r.substr(static_cast<std::size_t>(col - 1));
    }
    // Reads the raw bytes, so line ends and the first line count in every comparison.
    std::string file() { return readFileBytes(dir.path / "videos.dat"); }
    // The full list's screen, for what the catalogue now holds.
    std::string listed() {
        menu("5");
        // The function returns a value, so ASSERT cannot be used in it. A failure in menu is
        // passed on as an empty string, and the waits below use EXPECT.
        if (HasFatalFailure()) return {};
        EXPECT_TRUE(session->waitForText("Press a key to continue")) << session->screen();
        // Copied before Escape is sent, since the list gives way to the menu afterwards.
        const std::string screen = session->screen();
        session->sendKeys({"Escape"});
        EXPECT_TRUE(session->waitForText(kMenuMark)) << session->screen();
        return screen;
    }
    // Takes exactly four fields in the order volume, code, rating, title; the edit prompts ask for
    // the rating before the code. It stops ahead of "Add another title?", which the caller
    // answers.
    void addEntry(const std::vector<std::string>& fields) {
        answer("Enter Tape Volume: ", fields[0]);
        answer("Enter Code (see below): ", fields[1]);
        answer("Enter Rating Number (see below): ", fields[2]);
        answer("Enter Title: ", fields[3]);
    }

    // Declared before session and so destroyed after it: the directory object outlives the session
    // that runs in it.
    TempDir dir;
    std::string original;
    std::unique_ptr<TmuxSession> session;
};

TEST_F(EditingE2E, TwoTitlesWithAYBetweenAreBothSaved) {
    start({"  1DR1First"});
    menu("8");
    // The number counts the entries already in the catalogue, so it reads 1 here and 2 once Alien
    // has been accepted.
    ASSERT_TRUE(session->waitForText("Number of Entries =  1 ", kWaitMs, 6));
    addEntry({"7", "sf", "3", "Alien"});
    answer("Add another title?", "y");
    ASSERT_TRUE(session->waitForText("Number of Entries =  2 ", kWaitMs, 6)) << session->screen();
    addEntry({"12", "dr", "1", "Heat"});
    answer("Add another title?", "n");
    const char* notice = "Database has been updated; select option 7 to re-sort.";
    ASSERT_TRUE(session->waitForText(notice, kWaitMs, 9)) << session->screen();
    // at() returns the rest of the row, so only as many characters as the notice has are compared.
    EXPECT_EQ(at(9, 11).substr(0, std::string(notice).size()), notice);
    // The volume is padded on the left to three characters and the code put in capitals: 7, sf, 3,
    // Alien becomes "  7SF3Alien". New entries go at the end in the order typed, unsorted.
    EXPECT_EQ(file(), catalogueOf({"  1DR1First", "  7SF3Alien", " 12DR1Heat"}));
    ASSERT_TRUE(session->waitForText(kMenuMark)) << session->screen();
}

TEST_F(EditingE2E, EachRefusalShowsItsMessageAndSavesNothing) {
    struct Case {
        std::vector<std::string> fields;
        int col;
        std::string message;
    };
    // The last field of each case is the one refused; those before it are valid and only lead to
    // its prompt.
    const std::vector<Case> cases = {
        {{"abc"}, 10, "There must be a Volume Number."},
        {{"1000"}, 10, "A Volume Number has at most 3 characters."},
        {{"7", "sfx"}, 20, "Invalid Code Entry"},
        {{"7", "sf", "6"}, 25, "Invalid Ratings Entry..."},
        {{"7", "sf", "2.5"}, 25, "Invalid Ratings Entry..."},
    };
    const std::vector<std::string> prompts = {
        "Enter Tape Volume: ", "Enter Code (see below): ", "Enter Rating Number (see below): "};
    for (const Case& c : cases) {
        // Ends the previous round's program before start writes the file again.
        session.reset();
        start({"  1DR1First"});
        menu("8");
        for (std::size_t i = 0; i < c.fields.size(); ++i) answer(prompts[i], c.fields[i]);
        ASSERT_TRUE(session->waitForText(c.message, kWaitMs, 10)) << session->screen();
        EXPECT_EQ(at(10, c.col).substr(0, c.message.size()), c.message) << session->screen();
        ASSERT_TRUE(session->waitForText(kMenuMark)) << session->screen();
        EXPECT_EQ(file(), original) << c.message;
    }
}

TEST_F(EditingE2E, EntryAcceptedBeforeARefusalIsSaved) {
    start({"  1DR1First"});
    menu("8");
    addEntry({"7", "sf", "3", "Alien"});
    answer("Add another title?", "Y");
    // Zero gets the same message as an answer that is no number.
    answer("Enter Tape Volume: ", "0");
    ASSERT_TRUE(session->waitForText("There must be a Volume Number.", kWaitMs, 10));
    // Both messages are expected: the refusal belongs to the second entry, the notice to the
    // first, which stays saved.
    ASSERT_TRUE(session->waitForText("Database has been updated", kWaitMs, 9)) << session->screen();
    EXPECT_EQ(file(), catalogueOf({"  1DR1First", "  7SF3Alien"}));
}

TEST_F(EditingE2E, EditStoresTheNewRecordLineAndShowsItsNotice) {
    start({"  1DR1First", " 12SF3Alien", "  3CM0Airplane"});
    menu("9");
    answer("Type number: ", "1");
    answer("Edit which entry number? ", "2");
    ASSERT_TRUE(session->waitForText("Enter new Volume Number: ")) << session->screen();
    EXPECT_EQ(at(1, 1).substr(0, 5), "ENTRY");
    // The stored rating digit 3 is shown as PG13.
    EXPECT_EQ(at(3, 1), " 2     12   PG13     SF      Alien");
    // The wait for this prompt was made above, before the checks of the screen, so the answer is
    // typed directly.
    session->typeLine("5");
    answer("Enter new rating number: ", "3");
    answer("Enter new code: ", "dr");
    answer("Enter new Title: ", "Heat");
    const char* notice = "Database updated; select option 7 to re-sort.";
    ASSERT_TRUE(session->waitForText(notice, kWaitMs, 11)) << session->screen();
    EXPECT_EQ(at(11, 15).substr(0, std::string(notice).size()), notice);
    // The edited line keeps its place in the file, even though its volume went from 12 to 5; only
    // a sort moves entries.
    EXPECT_EQ(file(), catalogueOf({"  1DR1First", "  5DR3Heat", "  3CM0Airplane"}));
}

// When adding, an empty rating is stored as 0. When editing, an empty answer keeps the rating that
// is there.
TEST_F(EditingE2E, AnEmptyRatingIsStoredAsNoRating) {
    start({"  1DR1First"});
    menu("8");
    addEntry({"7", "sf", "", "Alien"});
    answer("Add another title?", "n");
    ASSERT_TRUE(session->waitForText("Database has been updated", kWaitMs, 9)) << session->screen();
    // The title starts in column 7, after the rating digit 0.
    EXPECT_EQ(file(), catalogueOf({"  1DR1First", "  7SF0Alien"}));
}

TEST_F(EditingE2E, EnterAtEveryEditPromptChangesNothing) {
    // A last line without its line end: any save would add one.
    startWith(kSentinelLine + "  1DR1First\r\n  2sf3alien ");
    menu("9");
    answer("Type number: ", "1");
    answer("Edit which entry number? ", "2");
    answer("Enter new Volume Number: ", "");
    answer("Enter new rating number: ", "");
    answer("Enter new code: ", "");
    answer("Enter new Title: ", "");
    // Straight back: the update's notice would stand for 5 seconds first.
    ASSERT_TRUE(session->waitForText(kMenuMark)) << session->screen();
    EXPECT_EQ(file(), original);
}

TEST_F(EditingE2E, AnEditOfTheTitleAloneKeepsTheOtherFields) {
    start({"  1DR1First", " 12SF3Alien", "  3CM0Airplane"});
    menu("9");
    answer("Type number: ", "1");
    answer("Edit which entry number? ", "3");
    answer("Enter new Volume Number: ", "");
    answer("Enter new rating number: ", "");
    answer("Enter new code: ", "");
    answer("Enter new Title: ", "Price of Adventure");
    ASSERT_TRUE(session->waitForText("Database updated; select option 7 to re-sort.", kWaitMs, 11))
        << session->screen();
    // The third entry keeps volume 3, code CM and rating 0; its title alone is replaced.
    EXPECT_EQ(file(), catalogueOf({"  1DR1First", " 12SF3Alien", "  3CM0Price of Adventure"}));
}

TEST_F(EditingE2E, AnEditedFieldThatWouldMoveTheColumnsIsRefused) {
    struct Case {
        std::vector<std::string> answers;  // volume, rating, code, up to the refused one
        int col;
        std::string message;
    };
    // A line holds the volume in columns 1 to 3, the code in 4 and 5, the rating in 6 and the
    // title from 7 on. "1000" and "12" are one character too long for their columns and "x" one
    // too short, so each would shift what follows. The empty answers before them keep their
    // fields.
    const std::vector<Case> cases = {
        {{"1000"}, 10, "A Volume Number has at most 3 characters."},
        {{"", "12"}, 25, "Invalid Ratings Entry..."},
        {{"", "", "x"}, 20, "Invalid Code Entry"},
    };
    const std::vector<std::string> prompts = {
        "Enter new Volume Number: ", "Enter new rating number: ", "Enter new code: "};
    for (const Case& c : cases) {
        session.reset();
        start({"  1DR1First", " 12SF3Alien"});
        menu("9");
        answer("Type number: ", "1");
        answer("Edit which entry number? ", "2");
        for (std::size_t i = 0; i < c.answers.size(); ++i) answer(prompts[i], c.answers[i]);
        ASSERT_TRUE(session->waitForText(c.message, kWaitMs, 10)) << session->screen();
        EXPECT_EQ(at(10, c.col).substr(0, c.message.size()), c.message) << session->screen();
        ASSERT_TRUE(session->waitForText(kMenuMark)) << session->screen();
        EXPECT_EQ(file(), original) << c.message;
    }
}

TEST_F(EditingE2E, EditOfANumberThatNamesNoEntryIsRefused) {
    start({"  1DR1First"});
    menu("9");
    answer("Type number: ", "1");
    // One past the end of a catalogue with a single entry.
    answer("Edit which entry number? ", "2");
    ASSERT_TRUE(session->waitForText("No such entry.", kWaitMs, 10)) << session->screen();
    EXPECT_EQ(at(10, 30).substr(0, 14), "No such entry.");
    ASSERT_TRUE(session->waitForText(kMenuMark));
    EXPECT_EQ(file(), original);
}

TEST_F(EditingE2E, DeleteNeedsALoneYAndRenumbersTheRest) {
    const std::vector<std::string> entries = {"  1DR1First", "  2SF3Second", "  3CM0Third",
                                              "  4FA2Fourth"};
    start(entries);
    // "yes" starts with the right letter but is not a lone y, and a bare Enter must not delete
    // either.
    for (const char* refusal : {"yes", "N", ""}) {
        menu("9");
        answer("Type number: ", "2");
        answer("Delete which entry number? ", "2");
        ASSERT_TRUE(session->waitForText("Delete (Y/N)?")) << session->screen();
        // The chosen entry is on the screen before the question is answered.
        EXPECT_EQ(at(3, 1).substr(0, 3), " 2 ");
        session->typeLine(refusal);
        ASSERT_TRUE(session->waitForText(kMenuMark)) << refusal << "\n" << session->screen();
        EXPECT_EQ(file(), original) << refusal;
    }
    menu("9");
    answer("Type number: ", "2");
    answer("Delete which entry number? ", "2");
    answer("Delete (Y/N)?", "y");
    ASSERT_TRUE(session->waitForText(kMenuMark)) << session->screen();
    EXPECT_EQ(file(), catalogueOf({"  1DR1First", "  3CM0Third", "  4FA2Fourth"}));
    // After the reload the former entry 3 is entry 2.
    menu("9");
    answer("Type number: ", "2");
    answer("Delete which entry number? ", "2");
    ASSERT_TRUE(session->waitForText("Delete (Y/N)?")) << session->screen();
    // Entry number 2 is now volume 3, and its rating 0 is shown as two dashes.
    EXPECT_EQ(at(3, 1), " 2      3    --      CM      Third");
}

TEST_F(EditingE2E, BothSortsGiveTheStableByteOrderSavedAndReloaded) {
    // The two Zulu titles and the two volumes 2 show whether equal keys keep their order. The
    // leading blank and the small letter tell byte order from alphabetical order.
    start({" 12SF3alien", "  2DR1Zulu", "102CM0Zulu", "  2AV2 Blank"});
    menu("7");
    answer("2  Tape Volume Number", "1");
    ASSERT_TRUE(session->waitForText(kMenuMark)) << session->screen();
    // A blank sorts before capitals and capitals before small letters, so " Blank" is first and
    // "alien" last. The Zulus keep their file order, volume 2 before 102.
    EXPECT_EQ(file(), catalogueOf({"  2AV2 Blank", "  2DR1Zulu", "102CM0Zulu", " 12SF3alien"}));
    // The reloaded order shows in the full list.
    menu("5");
    ASSERT_TRUE(session->waitForText("Press a key to continue")) << session->screen();
    // The list's first entry stands on row 3, so the fourth and last is on row 6.
    EXPECT_NE(at(3, 1).find(" Blank"), std::string::npos) << session->screen();
    EXPECT_NE(at(6, 1).find("alien"), std::string::npos) << session->screen();
    session->sendKeys({"Enter"});

    menu("7");
    answer("2  Tape Volume Number", "2");
    ASSERT_TRUE(session->waitForText(kMenuMark)) << session->screen();
    // This sort starts from the title order just saved, so of the two volumes 2 " Blank" stays
    // ahead of "Zulu".
    EXPECT_EQ(file(), catalogueOf({"  2AV2 Blank", "  2DR1Zulu", " 12SF3alien", "102CM0Zulu"}));
}

TEST_F(EditingE2E, AnEmptyFirstLineTakesNoEntryWithIt) {
    startWith("\r\n");
    menu("8");
    addEntry({"7", "sf", "3", "Alien"});
    answer("Add another title?", "n");
    ASSERT_TRUE(session->waitForText(kMenuMark)) << session->screen();
    EXPECT_EQ(file(), "\r\n  7SF3Alien\r\n");
    menu("8");
    // The empty first line is not counted as an entry, and the saved one is.
    ASSERT_TRUE(session->waitForText("Number of Entries =  1 ", kWaitMs, 6)) << session->screen();
    session->sendKeys({"C-c"});
    // The program must be gone before the loop below writes the catalogue again.
    ASSERT_TRUE(session->waitForExit().has_value());

    for (const char* change : {"sort", "edit"}) {
        SCOPED_TRACE(change);
        session.reset();
        startWith("\r\n  1DR1One\r\n  2SF1Two\r\n");
        // Made a std::string because comparing two char pointers would compare addresses, not
        // text.
        if (std::string(change) == "sort") {
            menu("7");
            answer("2  Tape Volume Number", "1");
        } else {
            menu("9");
            answer("Type number: ", "1");
            answer("Edit which entry number? ", "2");
            answer("Enter new Volume Number: ", "2");
            answer("Enter new rating number: ", "1");
            answer("Enter new code: ", "sf");
            answer("Enter new Title: ", "Second");
        }
        ASSERT_TRUE(session->waitForText(kMenuMark)) << session->screen();
        const std::string screen = listed();
        EXPECT_NE(screen.find("One"), std::string::npos) << screen;
        // The empty line takes 2 bytes, "  1DR1One" 9 and its line end 2, which makes 13. One
        // sorts before Two, so this start holds after the sort as well as after the edit.
        EXPECT_EQ(file().substr(0, 13), "\r\n  1DR1One\r\n") << file();
    }
}

TEST_F(EditingE2E, AnAcceptedEntryIsOnDiskWhenTheProgramIsEndedAtTheNextPrompt) {
    struct Ending {
        const char* name;
        int signal;  // 0: Ctrl-C typed
        int status;
    };
    // The statuses follow the shell's rule of 128 plus the signal number: 130 for SIGINT (2), 129
    // for SIGHUP (1) and 143 for SIGTERM (15).
    for (const Ending& e : {Ending{"Ctrl-C", 0, 130}, Ending{"SIGHUP", SIGHUP, 129},
                            Ending{"SIGTERM", SIGTERM, 143}}) {
        SCOPED_TRACE(e.name);
        session.reset();
        startWith(catalogueOf({"  1DR1First"}));
        menu("8");
        addEntry({"7", "sf", "3", "Alien"});
        answer("Add another title?", "y");
        ASSERT_TRUE(session->waitForText("Number of Entries =  2 ", kWaitMs, 6))
            << session->screen();
        // The program is ended only once the second entry's first prompt is up, so the first entry
        // was accepted and nothing of the second has been typed.
        ASSERT_TRUE(session->waitForText("Enter Tape Volume: ")) << session->screen();
        if (e.signal == 0) {
            session->sendKeys({"C-c"});
        } else {
            ASSERT_EQ(kill(session->pid(), e.signal), 0);
        }
        EXPECT_EQ(session->waitForExit(), std::optional<int>(e.status)) << session->screen();
        EXPECT_EQ(file(), catalogueOf({"  1DR1First", "  7SF3Alien"}));
    }
}

TEST_F(EditingE2E, ASecondProgramOnTheCatalogueIsRefusedUntilTheFirstIsGone) {
    startWith(catalogueOf({"  1DR1First"}));
    TmuxSession second(dir.path);
    EXPECT_EQ(second.waitForExit(), std::optional<int>(1)) << second.screen();
    // The message must name the process of the first program, the one that holds the catalogue.
    const std::string refusal = "videos.dat is already open in another Korvanel (process " +
                                std::to_string(session->pid()) + ").";
    EXPECT_NE(second.screen().find(refusal), std::string::npos) << second.screen();
    // The first goes on: it still saves.
    menu("8");
    addEntry({"7", "sf", "3", "Alien"});
    answer("Add another title?", "n");
    ASSERT_TRUE(session->waitForText(kMenuMark)) << session->screen();
    EXPECT_EQ(file(), catalogueOf({"  1DR1First", "  7SF3Alien"}));

    // Killed, it leaves no lock behind.
    ASSERT_EQ(kill(session->pid(), SIGKILL), 0);
    // The third program may start only when the killed one has gone. SIGKILL cannot be caught, so
    // no cleanup by the program itself can have freed the catalogue.
    ASSERT_TRUE(session->waitForExit().has_value());
    TmuxSession third(dir.path);
    EXPECT_TRUE(third.waitForText(kMenuMark)) << third.screen();
    third.typeLine("10");
    EXPECT_EQ(third.waitForExit(), std::optional<int>(0)) << third.screen();
}

TEST_F(EditingE2E, ALineAddedByHandWhileTheProgramRunsIsNeverOverwritten) {
    startWith(catalogueOf({"  2SF3Zulu", "  1DR1Alien"}));
    // Appends after the program has read its two entries. Binary mode keeps the line end exactly
    // as written.
    std::FILE* f = std::fopen((dir.path / "videos.dat").c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fputs("  3AV2By hand\r\n", f);
    // Closing flushes the buffer, so the line is in the file before the sort is asked for.
    std::fclose(f);

    menu("7");
    answer("2  Tape Volume Number", "1");
    ASSERT_TRUE(
        session->waitForText("videos.dat was changed by another program. Nothing was "
                             "saved; reading it again."))
        << session->screen();
    // Still in the old order: the sort was given up as a whole, and the added line is there.
    EXPECT_EQ(file(), catalogueOf({"  2SF3Zulu", "  1DR1Alien", "  3AV2By hand"}));
    // Read again, the hand's line is one of the entries the next sort orders.
    ASSERT_TRUE(session->waitForText(kMenuMark)) << session->screen();
    menu("7");
    answer("2  Tape Volume Number", "1");
    ASSERT_TRUE(session->waitForText(kMenuMark)) << session->screen();
    // All three entries are sorted by title, so the second sort worked on the catalogue as read
    // again.
    EXPECT_EQ(file(), catalogueOf({"  1DR1Alien", "  3AV2By hand", "  2SF3Zulu"}));
}

}  // namespace
}  // namespace korvanel::testing
