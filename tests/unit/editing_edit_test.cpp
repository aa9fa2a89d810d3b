// Option 9: choosing edit or delete, the entry line, the edit's new record
// line, the delete's confirmation, and the numbers that name no entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editing/editing.h"
#include "editing_fixture.h"

namespace korvanel::testing {
namespace {

// Runs option 9's routines on a small catalogue and checks how each run ended, what the screen
// showed and what was saved. A test loads the entries behind the sentinel, queues keystrokes and
// calls a routine; running out of keys leaves the pending prompt on the screen to be read, while a
// stored change ends in a restart. A record is three columns of volume, two of code, one of
// rating, then the title: "  3CM0Airplane" is volume 3, code CM, rating 0. kFive[i] sits in slot i
// + 1, so five entries give a line count of 6.
const std::vector<std::string> kFive = {"  1SF3Alien", " 12DR1Heat", "  3CM0Airplane", "  4FA2Up",
                                        "  5TH4Seven"};

class EditTest : public EditingTest {
  protected:
    // Replaces the terminal as well as the table, so the clock starts at 0 and no key or text of
    // an earlier case is left. It also records the bytes that fileUnchanged() compares with, so it
    // must come before expectNothingChanged().
    void loadFive() {
        install();
        loadEntries(kFive);
    }
    // All keys are queued before the routine starts; a prompt that finds none left ends the run as
    // OutOfKeys.
    Outcome run(void (*routine)(Table&), const std::vector<std::string>& keys) {
        typeLines(keys);
        return runRoutine(routine);
    }
    // The slots' record lines are as loaded, and the file as written.
    void expectNothingChanged(const std::string& context) {
        EXPECT_TRUE(fileUnchanged()) << context;
        EXPECT_EQ(session().table.Catalogue[0].line, kSentinelLine) << context;
        for (std::size_t i = 0; i < kFive.size(); ++i)
            EXPECT_EQ(std::string_view(session().table.Catalogue[i + 1].line), kFive[i]) << context;
        // Slots 6 to 750 must still be empty. The ASSERT stops at the first stray slot, but it
        // leaves only this helper; the calling test goes on.
        for (int i = 6; i < kSlotCount; ++i)
            ASSERT_EQ(session().table.Catalogue[i].line, "") << context << " slot " << i;
    }
    void expectNoSuchEntry(const std::string& context) {
        EXPECT_EQ(screenText(10, 30, 14), "No such entry.") << context << "\n" << screenDump();
        // The clock is compared with an absolute value, so this holds only after a single run on a
        // fresh terminal.
        EXPECT_EQ(scripted().clock, 2000) << context;
    }
};

TEST_F(EditTest, TypedNumberChoosesEditOrDelete) {
    struct Case {
        const char* typed;
        const char* prompt;  // nullptr: back to the menu
    };
    // Edit takes the whole range from 1 up to but not including 2, while delete takes exactly 2,
    // so 1.5 edits but 2.5 goes back. The last two rows fit single precision, whose step just
    // below 2 is about 0.00000012: 1.9999999 stays below 2 and 1.99999999 becomes 2.
    const std::vector<Case> cases = {
        {"1", "Edit which entry number? "},
        {"1.5", "Edit which entry number? "},
        {"1.99", "Edit which entry number? "},
        {"2", "Delete which entry number? "},
        {"2.5", nullptr},
        {"3", nullptr},
        {"0", nullptr},
        {"", nullptr},
        {"1.9999999", "Edit which entry number? "},     // just below 2 when stored
        {"1.99999999", "Delete which entry number? "},  // exactly 2 when stored
    };
    for (const Case& c : cases) {
        loadFive();
        const Outcome out = run(editOrDeleteEntry, {c.typed});
        if (c.prompt == nullptr) {
            EXPECT_EQ(out.ending, Ending::Returned) << c.typed;
            continue;
        }
        // The choice was the only key, so a run that ends for want of keys has reached the next
        // question.
        EXPECT_EQ(out.ending, Ending::OutOfKeys) << c.typed;
        EXPECT_EQ(screenText(10, 20, static_cast<int>(std::string(c.prompt).size())), c.prompt)
            << c.typed;
    }
    // With no key at all the run stops at the choice itself, which leaves the menu text in place
    // for these checks.
    loadFive();
    EXPECT_EQ(runRoutine(editOrDeleteEntry).ending, Ending::OutOfKeys);
    EXPECT_EQ(screenText(9, 19, 12), "1  Edit Item");
    EXPECT_EQ(screenText(10, 19, 14), "2  Delete Item");
    EXPECT_EQ(screenText(12, 19, 13), "Type number: ");
}

TEST_F(EditTest, EntryLineShowsTheTypedNumberAndTheRoundedSlot) {
    struct Case {
        const char* typed;
        std::string line;
    };
    // The first number is the one typed, the second the volume of the slot it rounds to. Halves go
    // to the even neighbour: 2.5 gives slot 2 and 3.5 gives slot 4. The rating digit is shown as a
    // word, here 0 as "--", 1 as G, 2 as PG and 3 as PG13.
    const std::vector<Case> cases = {
        {"3", " 3      3    --      CM      Airplane"},
        {"2.5", " 2.5     12    G       DR      Heat"},  // 2.5 rounds to slot 2
        {"3.5", " 3.5      4    PG      FA      Up"},    // 3.5 rounds to slot 4
        {"1", " 1      1   PG13     SF      Alien"},
    };
    for (const Case& c : cases) {
        loadFive();
        EXPECT_EQ(run(editEntry, {c.typed}).ending, Ending::OutOfKeys);
        EXPECT_EQ(screenText(1, 1, 5), "ENTRY") << c.typed;
        EXPECT_EQ(screenText(2, 1, 75), std::string(75, '^')) << c.typed;
        // Padding to 80 columns makes the comparison cover the rest of the row, so leftover text
        // after the title would fail too.
        EXPECT_EQ(screenRow(3), c.line + std::string(80 - c.line.size(), ' ')) << c.typed;
        EXPECT_EQ(screenRow(4), std::string(80, ' ')) << c.typed;
        EXPECT_EQ(screenText(5, 1, 25), "Enter new Volume Number: ") << c.typed;
    }
}

TEST_F(EditTest, EditStoresTheNewFieldsAndKeepsTheOthers) {
    struct Case {
        std::vector<std::string> fields;  // volume, rating, code, title; empty keeps
        std::string line;                 // entry 3 was "  3CM0Airplane"
    };
    // Fields are typed as volume, rating, code, title but stored as volume, code, rating, title.
    // So 5, 3, dr, Heat becomes "  5DR3Heat", with the volume right-justified to three columns and
    // the code in capitals. Only an empty answer keeps the old field; a single blank is a new
    // title.
    const std::vector<Case> cases = {
        {{"5", "3", "dr", "Heat"}, "  5DR3Heat"},
        {{"12", "1", "sf", "X"}, " 12SF1X"},
        {{"", "", "", "Price of Adventure"}, "  3CM0Price of Adventure"},
        {{"", "", "av", "Price of Adventure"}, "  3AV0Price of Adventure"},
        {{"7", "", "", ""}, "  7CM0Airplane"},
        {{"", "4", "", ""}, "  3CM4Airplane"},
        {{"", "x", "", ""}, "  3CMxAirplane"},  // one character, as option 8 takes it
        {{"", "", "sf", ""}, "  3SF0Airplane"},
        {{"", "", "", " "}, "  3CM0 "},
    };
    for (const Case& c : cases) {
        loadFive();
        std::vector<std::string> keys = {"3"};
        keys.insert(keys.end(), c.fields.begin(), c.fields.end());
        const Outcome out = run(editEntry, keys);
        ASSERT_EQ(out.ending, Ending::Restarted) << c.line;
        // Must stay an ASSERT, because the next lines read through the optional.
        ASSERT_TRUE(out.notice);
        EXPECT_EQ(out.notice->text, "Database updated; select option 7 to re-sort.");
        EXPECT_EQ(out.notice->row, 11);
        EXPECT_EQ(out.notice->col, 15);
        std::vector<std::string> expected = kFive;
        expected[2] = c.line;
        EXPECT_EQ(fileLines(), withSentinel(expected)) << c.line;
    }
    // The prompts follow one another below the entry line.
    loadFive();
    // The title is left unanswered, so the run stops there with all four prompts still on the
    // screen.
    EXPECT_EQ(run(editEntry, {"3", "5", "3", "dr"}).ending, Ending::OutOfKeys);
    EXPECT_EQ(screenText(5, 1, 26), "Enter new Volume Number: 5");
    EXPECT_EQ(screenText(6, 1, 26), "Enter new rating number: 3");
    EXPECT_EQ(screenText(7, 1, 18), "Enter new code: dr");
    EXPECT_EQ(screenText(8, 1, 17), "Enter new Title: ");
}

TEST_F(EditTest, EditWithEveryFieldEmptyChangesNothing) {
    loadFive();
    // Back to the menu at once: no save, no restart, no message.
    ASSERT_EQ(run(editEntry, {"2", "", "", "", ""}).ending, Ending::Returned);
    EXPECT_EQ(scripted().clock, 0);
    expectNothingChanged("every field empty");
}

TEST_F(EditTest, EditRefusesAFieldThatWouldMoveTheColumns) {
    struct Case {
        std::vector<std::string> fields;  // typed up to the refused one
        int col;
        std::string message;
    };
    // Leading empty strings keep a field and move on to the next prompt. Length and value are
    // checked separately for the volume: "1000" is too long, while "abc" and "0" give no usable
    // number.
    const std::vector<Case> cases = {
        {{"1000"}, 10, "A Volume Number has at most 3 characters."},
        {{"abc"}, 10, "There must be a Volume Number."},
        {{"0"}, 10, "There must be a Volume Number."},
        {{"", "12"}, 25, "Invalid Ratings Entry..."},
        {{"", "2.5"}, 25, "Invalid Ratings Entry..."},
        {{"", "6"}, 25, "Invalid Ratings Entry..."},
        {{"", "", "x"}, 20, "Invalid Code Entry"},
        {{"5", "3", "sfx"}, 20, "Invalid Code Entry"},
    };
    for (const Case& c : cases) {
        loadFive();
        std::vector<std::string> keys = {"3"};
        keys.insert(keys.end(), c.fields.begin(), c.fields.end());
        // Returning with no key left: the refusal came as soon as the field was typed.
        EXPECT_EQ(run(editEntry, keys).ending, Ending::Returned) << c.message;
        EXPECT_EQ(screenText(10, c.col, static_cast<int>(c.message.size())), c.message)
            << screenDump();
        // Row 3 held the entry line while the fields were asked, so a blank row shows that the
        // screen was cleared before the message.
        EXPECT_EQ(screenRow(3), std::string(80, ' ')) << "on a cleared screen";
        EXPECT_EQ(scripted().clock, 3000) << c.message;
        // In the last case a valid volume and rating were typed before the bad code; they must not
        // reach the table or the file either.
        expectNothingChanged(c.message);
    }
}

TEST_F(EditTest, KeptFieldsAreTheEntrysOwnColumns) {
    struct Case {
        std::string entry;
        std::vector<std::string> fields;
        std::string line;
    };
    // Only a newly typed code is put in capitals. Missing columns are filled so that later fields
    // keep their place: "  7DR" has no rating, so a blank stands before the title X. A kept volume
    // is right-justified again, which turns "7" with rating 1 into "  7  1".
    const std::vector<Case> cases = {
        {"  7dr2Lower", {"", "", "", "New"}, "  7dr2New"},  // a kept code stays as it is
        {"  7DR", {"", "", "", "X"}, "  7DR X"},            // too short: blanks keep the columns
        {"  7", {"", "", "sf", ""}, "  7SF "},
        {"7", {"", "1", "", ""}, "  7  1"},
    };
    for (const Case& c : cases) {
        install();
        loadEntries({c.entry});
        std::vector<std::string> keys = {"1"};
        keys.insert(keys.end(), c.fields.begin(), c.fields.end());
        ASSERT_EQ(run(editEntry, keys).ending, Ending::Restarted) << c.entry;
        EXPECT_EQ(fileLines(), withSentinel({c.line})) << c.entry;
    }
}

TEST_F(EditTest, EditOfANumberThatNamesNoEntryIsRefusedBeforeAnything) {
    // Slot 0 (the sentinel), slots from lineCount on, and numbers outside the
    // table; "0" and text without a number go back to the menu silently.
    for (const char* typed : {"0.3", "-0.5", "-1", "6", "7", "750", "751", "40000", "1e10"}) {
        loadFive();
        // Returning with only the number typed: no field was asked.
        EXPECT_EQ(run(editEntry, {typed}).ending, Ending::Returned) << typed;
        expectNoSuchEntry(typed);
        expectNothingChanged(typed);
    }
    // The silent return depends on the typed value, not on the rounded slot: 0 goes back quietly
    // while 0.3, which also rounds to 0, gets the message.
    for (const char* typed : {"0", "", "abc"}) {
        loadFive();
        EXPECT_EQ(run(editEntry, {typed}).ending, Ending::Returned) << typed;
        EXPECT_EQ(scripted().clock, 0) << typed;
        expectNothingChanged(typed);
    }
}

TEST_F(EditTest, EditIsNotReportedAsAnUpdateWhenTheSaveFails) {
    loadFive();
    // A directory where the file should be: the save cannot put it in place.
    std::filesystem::remove(kCatalogueFile);
    std::filesystem::create_directory(kCatalogueFile);
    // The file inside keeps the directory from being removed as an empty one to make room for the
    // save.
    writeFileBytes(std::filesystem::path(kCatalogueFile) / "keep", "x");
    const Outcome out = run(editEntry, {"3", "5", "3", "dr", "Heat"});
    EXPECT_EQ(out.ending, Ending::Restarted);
    // The restart happens all the same; only the missing notice tells this run from a successful
    // edit.
    EXPECT_FALSE(out.notice);
}

TEST_F(EditTest, ConfirmedDeleteRemovesTheEntryAndRenumbersTheRest) {
    for (const char* answer : {"y", "Y"}) {
        loadFive();
        const Outcome out = run(deleteEntry, {"3", answer});
        ASSERT_EQ(out.ending, Ending::Restarted) << answer;
        EXPECT_FALSE(out.notice);
        EXPECT_EQ(fileLines(), withSentinel({kFive[0], kFive[1], kFive[3], kFive[4]}));
    }
    // Deleting the last entry is the edge case in which no later entry has to move down.
    loadFive();
    ASSERT_EQ(run(deleteEntry, {"5", "y"}).ending, Ending::Restarted);
    EXPECT_EQ(fileLines(), withSentinel({kFive[0], kFive[1], kFive[2], kFive[3]}));
    install();
    EXPECT_TRUE(loadCatalogue(session().table).ok());
    // Four entries and the sentinel, counted after a fresh load from disk.
    EXPECT_EQ(session().table.lineCount, 5);
}

TEST_F(EditTest, DeleteNeedsALoneY) {
    // The whole answer is compared, without trimming: a leading blank or a second letter counts as
    // no.
    for (const char* answer : {"yes", "N", "", " y", "yy"}) {
        loadFive();
        const Outcome out = run(deleteEntry, {"3", answer});
        EXPECT_EQ(out.ending, Ending::Returned) << answer;
        EXPECT_EQ(scripted().clock, 0) << answer;  // no message, no pause
        expectNothingChanged(answer);
    }
    loadFive();
    EXPECT_EQ(run(deleteEntry, {"3"}).ending, Ending::OutOfKeys);
    EXPECT_EQ(screenText(3, 1, 3), " 3 ");
    EXPECT_EQ(screenText(5, 1, 13), "Delete (Y/N)?");
}

TEST_F(EditTest, DeleteOfANumberBeyondTheEntriesIsRefusedAfterConfirmation) {
    struct Case {
        const char* typed;
        std::string shown;  // the entry line
    };
    // Numbers inside the table are shown and confirmed before they are refused. 5.4 displays slot
    // 5 after rounding, yet the number itself is compared with the last entry, 5, and is too
    // large. 0.3 is shown without its leading zero and with blank fields.
    const std::vector<Case> cases = {
        {"6", " 6 "},                                     // empty fields
        {"5.4", " 5.4      5    R       TH      Seven"},  // slot 5, number above 5
        {"0.3", " .3 "},                                  // slot 0: never the sentinel
        {"750", " 750 "},
    };
    for (const Case& c : cases) {
        loadFive();
        EXPECT_EQ(run(deleteEntry, {c.typed}).ending, Ending::OutOfKeys) << c.typed;
        EXPECT_EQ(screenRow(3).substr(0, c.shown.size()), c.shown) << c.typed;
        EXPECT_EQ(screenRow(3).substr(c.shown.size()), std::string(80 - c.shown.size(), ' '));

        // The first run was abandoned at the confirmation, so the state is rebuilt before the same
        // number is confirmed.
        loadFive();
        EXPECT_EQ(run(deleteEntry, {c.typed, "y"}).ending, Ending::Returned) << c.typed;
        expectNoSuchEntry(c.typed);
        expectNothingChanged(c.typed);
    }
}

TEST_F(EditTest, DeleteOfANumberOutsideTheTableIsRefusedAtOnce) {
    // These round to a slot that does not exist, so there is no entry line to show. -0.6 rounds to
    // -1, whereas -0.5 would round to slot 0.
    for (const char* typed : {"-1", "-0.6", "751", "40000", "1e10"}) {
        loadFive();
        // Returning with only the number typed: no confirmation was asked.
        EXPECT_EQ(run(deleteEntry, {typed}).ending, Ending::Returned) << typed;
        expectNoSuchEntry(typed);
        expectNothingChanged(typed);
    }
}

}  // namespace
}  // namespace korvanel::testing
