// Option 8: building record lines, the field checks, going on to a further
// title, and keeping every accepted entry (after a refusal, at a full table).
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "catalogue/fileops.h"
#include "editing/editing.h"
#include "editing_fixture.h"

namespace korvanel::testing {
namespace {

// Runs addTitles on keys queued beforehand and judges it by how it ended, what the screen shows
// and which lines the catalogue file holds. A run that saved entries ends as Restarted with this
// notice, a refusal before any entry was accepted as Returned, and a run whose keys are used up at
// a prompt as OutOfKeys, which leaves that prompt's screen to be looked at. Tests with several
// runs call reset before loading the next catalogue, so that the clock, the screen and the table
// start afresh.
constexpr const char* kAddedNotice = "Database has been updated; select option 7 to re-sort.";

class AddTest : public EditingTest {
  protected:
    // The option is set after the base class has prepared the session, so nothing in that
    // preparation can undo it.
    void SetUp() override {
        EditingTest::SetUp();
        session().MenuChoice = 8;
    }
    void reset() {
        install();
        session().MenuChoice = 8;
    }
    // One string is one line of input. The keys are all queued before the routine starts, so a
    // list that is too short shows up as OutOfKeys and not as a test that hangs.
    Outcome add(const std::vector<std::string>& keys) {
        typeLines(keys);
        return runRoutine(addTitles);
    }
};

// An ASSERT in a helper leaves only the helper, so the caller's own checks still run after a
// failure here. The one on the notice keeps the lines below from reading a notice that is not
// there.
void expectAddedNotice(const Outcome& out) {
    ASSERT_EQ(out.ending, Ending::Restarted);
    ASSERT_TRUE(out.notice);
    EXPECT_EQ(out.notice->text, kAddedNotice);
    EXPECT_EQ(out.notice->row, 9);
    EXPECT_EQ(out.notice->col, 11);
}

TEST_F(AddTest, RecordLineKeepsItsColumns) {
    struct Case {
        std::vector<std::string> fields;  // volume, code, rating, title
        std::string line;
    };
    // The volume fills three columns from the right, the code two in capitals, the rating one, and
    // the title takes the rest: 12, dr, 1 and Heat give " 12DR1Heat". A volume of three characters
    // keeps its spelling, so "007" stays, and the blank in " 8" counts as padding.
    const std::vector<Case> cases = {
        {{"7", "sf", "3", "Alien"}, "  7SF3Alien"},
        {{"12", "dr", "1", "Heat"}, " 12DR1Heat"},
        {{"007", "cm", "0", "Bond"}, "007CM0Bond"},
        {{"-4", "fa", "2", "Minus"}, " -4FA2Minus"},
        {{"5", "zz", "5", "Any code"}, "  5ZZ5Any code"},
        {{"5", "Mu", "x", "No number"}, "  5MUxNo number"},  // shown as no rating
        {{"5", "sf", "", "Tight"}, "  5SF0Tight"},           // no rating is stored as 0
        {{"5", "sf", "0", ""}, "  5SF0"},
        {{"5", "sf", "", ""}, "  5SF0"},
        {{" 8", "sf", "1", " Blank"}, "  8SF1 Blank"},
    };
    for (const Case& c : cases) {
        reset();
        loadEntries({"  1DR1First"});
        std::vector<std::string> keys = c.fields;
        // Answers "Add another title?", so the run ends after one entry.
        keys.push_back("n");
        const Outcome out = add(keys);
        expectAddedNotice(out);
        EXPECT_EQ(fileLines(), withSentinel({"  1DR1First", c.line})) << c.line;
    }
}

TEST_F(AddTest, ScreenShowsCountLegendAndPromptsInPlace) {
    std::vector<std::string> twelve;
    for (int i = 1; i <= 12; ++i) twelve.push_back("  1DR1Title " + std::to_string(i));
    loadEntries(twelve);
    typeLine("4");
    typeText("sf");  // the code, not yet ended
    // The keys run out in the middle of the code, so the screen still has the prompts and the
    // legend on it.
    EXPECT_EQ(runRoutine(addTitles).ending, Ending::OutOfKeys);
    EXPECT_EQ(screenText(6, 27, 24), "Number of Entries =  12 ");
    EXPECT_EQ(screenText(10, 20, 20), "Enter Tape Volume: 4");
    EXPECT_EQ(screenText(11, 20, 26), "Enter Code (see below): sf");
    EXPECT_EQ(screenText(20, 14, 8), "Ratings:");
    EXPECT_EQ(screenText(21, 2, 6), "Codes:");
    EXPECT_EQ(screenText(22, 2, 11), "HL=Holiday,");

    reset();
    loadEntries(twelve);
    typeLines({"4", "sf", "3", "Alien"});
    EXPECT_EQ(runRoutine(addTitles).ending, Ending::OutOfKeys);
    EXPECT_EQ(screenText(9, 30, 18), "Add another title?");
    EXPECT_EQ(screenRow(11), std::string(80, ' '));  // cleared for the question

    reset();
    loadEntries(twelve);
    typeLines({"4", "sf", "3", "Alien", "y"});
    EXPECT_EQ(runRoutine(addTitles).ending, Ending::OutOfKeys);
    EXPECT_EQ(screenText(6, 27, 24), "Number of Entries =  13 ");
    // Index 0 holds the sentinel, so entry n is at index n and the thirteenth title is at 13.
    EXPECT_EQ(session().table.Catalogue[13].line, "  4SF3Alien");
}

TEST_F(AddTest, AnswerStartingWithYGoesOnToAFurtherTitle) {
    // Only the first character of the answer counts, in either case.
    for (const char* answer : {"y", "Y", "Yes", "yep"}) {
        reset();
        loadEntries({"  1DR1First"});
        expectAddedNotice(add({"2", "sf", "3", "Second", answer, "3", "cm", "0", "Third", "N"}));
        EXPECT_EQ(fileLines(), withSentinel({"  1DR1First", "  2SF3Second", "  3CM0Third"}))
            << answer;
    }
    // An empty answer ends the run, and so does " y", whose first character is a blank.
    for (const char* answer : {"N", "", " y", "no", "x"}) {
        reset();
        loadEntries({"  1DR1First"});
        // Keys after the answer would make a further entry if it went on.
        expectAddedNotice(add({"2", "sf", "3", "Second", answer, "3", "cm", "0", "Third", "N"}));
        EXPECT_EQ(fileLines(), withSentinel({"  1DR1First", "  2SF3Second"})) << answer;
    }
}

TEST_F(AddTest, RefusedFieldShowsItsMessageAndSavesNothing) {
    struct Case {
        std::vector<std::string> fields;
        int col;
        std::string message;
    };
    // Each list stops at the field to be refused, so a value wrongly accepted would end the run as
    // OutOfKeys at the next prompt. The column differs from message to message. "0000" breaks two
    // rules, being zero and too long, and shows which one is checked first.
    const std::vector<Case> cases = {
        {{"0"}, 10, "There must be a Volume Number."},
        {{"abc"}, 10, "There must be a Volume Number."},
        {{""}, 10, "There must be a Volume Number."},
        {{"0.00000000000000000000000000000000000000000000001"},
         10,
         "There must be a Volume Number."},  // zero once stored in single precision
        {{"7", "s"}, 20, "Invalid Code Entry"},
        {{"7", "sfx"}, 20, "Invalid Code Entry"},
        {{"7", ""}, 20, "Invalid Code Entry"},
        {{"7", "sf", "6"}, 25, "Invalid Ratings Entry..."},
        {{"7", "sf", "-1"}, 25, "Invalid Ratings Entry..."},
        {{"7", "sf", "5.5"}, 25, "Invalid Ratings Entry..."},
        // Fields that would move the later columns of the record line.
        {{"1000"}, 10, "A Volume Number has at most 3 characters."},
        {{"0007"}, 10, "A Volume Number has at most 3 characters."},
        {{"0000"}, 10, "There must be a Volume Number."},  // the number check comes first
        {{"7", "sf", "2.5"}, 25, "Invalid Ratings Entry..."},
        {{"7", "sf", "03"}, 25, "Invalid Ratings Entry..."},
        {{"7", "sf", " 3"}, 25, "Invalid Ratings Entry..."},
    };
    for (const Case& c : cases) {
        reset();
        loadEntries({"  1DR1First"});
        typeLines(c.fields);
        const Outcome out = runRoutine(addTitles);
        EXPECT_EQ(out.ending, Ending::Returned) << c.message;
        EXPECT_EQ(screenText(10, c.col, static_cast<int>(c.message.size())), c.message)
            << screenDump();
        // Row 6 carries the number of entries while fields are being asked for, so a blank row
        // shows that the form was cleared away.
        EXPECT_EQ(screenRow(6), std::string(80, ' ')) << c.message;  // on a cleared screen
        // The message stays for three seconds, and the clock counts milliseconds from the reset.
        EXPECT_EQ(scripted().clock, 3000) << c.message;
        EXPECT_TRUE(fileUnchanged()) << c.message;
        // The sentinel and the one loaded entry; the slot the new entry would have taken is still
        // empty.
        EXPECT_EQ(session().table.lineCount, 2);
        EXPECT_EQ(session().table.Catalogue[2].line, "");
    }
}

TEST_F(AddTest, EntriesAcceptedBeforeARefusalAreSaved) {
    loadEntries({"  1DR1First"});
    // Two entries are accepted and the third is refused at its code. As the file has changed by
    // then, the run ends with the notice and not as the plain return of a refusal.
    const Outcome out =
        add({"2", "sf", "3", "Second", "y", "3", "cm", "0", "Third", "yes", "4", "sfx"});
    EXPECT_EQ(screenText(10, 20, 18), "Invalid Code Entry");
    EXPECT_EQ(scripted().clock, 3000);  // the message had its full time first
    expectAddedNotice(out);
    EXPECT_EQ(fileLines(), withSentinel({"  1DR1First", "  2SF3Second", "  3CM0Third"}));
}

TEST_F(AddTest, FullCatalogueRefusesTheNextEntry) {
    std::vector<std::string> entries;
    for (int i = 1; i <= 750; ++i) entries.push_back("  1DR1Title " + std::to_string(i));
    loadEntries(entries);
    // Returning without keys: no field was asked.
    EXPECT_EQ(runRoutine(addTitles).ending, Ending::Returned);
    EXPECT_EQ(screenText(10, 22, 36), "The catalogue is full (750 entries).");
    EXPECT_EQ(scripted().clock, 3000);
    EXPECT_TRUE(fileUnchanged());
    // 750 entries and the sentinel.
    EXPECT_EQ(session().table.lineCount, 751);
}

TEST_F(AddTest, CatalogueThatBecomesFullSavesWhatWasAccepted) {
    std::vector<std::string> entries;
    // 748 entries leave room for two. The "y" after the second one meets the full table, so the
    // fields typed for the third are never taken.
    for (int i = 1; i <= 748; ++i) entries.push_back("  1DR1Title " + std::to_string(i));
    loadEntries(entries);
    const Outcome out =
        add({"2", "sf", "3", "749th", "y", "3", "sf", "3", "750th", "y", "4", "sf", "3", "751st"});
    EXPECT_EQ(screenText(10, 22, 36), "The catalogue is full (750 entries).");
    expectAddedNotice(out);
    const std::vector<std::string> saved = fileLines();
    // Has to stop the test on a mismatch, since the lines below index up to 750. Index 0 is the
    // sentinel, so 749 and 750 are the two new entries.
    ASSERT_EQ(saved.size(), 751u);
    EXPECT_EQ(saved[749], "  2SF3749th");
    EXPECT_EQ(saved[750], "  3SF3750th");
}

TEST_F(AddTest, LastSlotTakesAnEntryThatIsNotGoneOnWith) {
    std::vector<std::string> entries;
    for (int i = 1; i <= 749; ++i) entries.push_back("  1DR1Title " + std::to_string(i));
    loadEntries(entries);
    // The entry that fills the table is accepted like one before it; being full matters only when
    // a further title is asked for.
    expectAddedNotice(add({"2", "sf", "3", "750th", "n"}));
    const std::vector<std::string> saved = fileLines();
    ASSERT_EQ(saved.size(), 751u);
    EXPECT_EQ(saved[750], "  2SF3750th");
}

TEST_F(AddTest, EmptyFileGetsItsSentinelBeforeTheFirstEntry) {
    writeFileBytes(kCatalogueFile, "");
    EXPECT_TRUE(loadCatalogue(session().table).ok());
    // An empty file has not even the sentinel, so the number of entries cannot simply be one less
    // than the line count: the screen must show 0.
    ASSERT_EQ(session().table.lineCount, 0);
    typeText("");
    EXPECT_EQ(runRoutine(addTitles).ending, Ending::OutOfKeys);
    EXPECT_EQ(screenText(6, 27, 23), "Number of Entries =  0 ");

    reset();
    writeFileBytes(kCatalogueFile, "");
    EXPECT_TRUE(loadCatalogue(session().table).ok());
    expectAddedNotice(add({"7", "sf", "3", "Alien", "n"}));
    // The sentinel has to be the first line of the file, ahead of the entry.
    EXPECT_EQ(fileLines(), withSentinel({"  7SF3Alien"}));
}

TEST_F(AddTest, AnEntryIsInTheFileAsSoonAsItsFourFieldsAreAccepted) {
    loadEntries({"  1DR1First"});
    // The program ends at "Add another title?" (the keys run out there).
    EXPECT_EQ(add({"7", "sf", "3", "Alien", "y", "12", "dr", "1", "Heat"}).ending,
              Ending::OutOfKeys);
    EXPECT_EQ(screenText(9, 30, 18), "Add another title?");
    // The question after the second entry was never answered, yet both entries are in the file, so
    // saving does not wait for the run to end.
    EXPECT_EQ(fileLines(), withSentinel({"  1DR1First", "  7SF3Alien", " 12DR1Heat"}));
    // Saved quietly: the screen is the question's, no message.
    EXPECT_EQ(screenRow(12), std::string(80, ' '));
}

TEST_F(AddTest, ASaveThatFailsAtAnEntryShowsWhyAndEndsTheRun) {
    loadEntries({"  1DR1First"});
    // Makes the save fail at its rename, with the error whose system text is "Read-only file
    // system".
    fileOps().renameFile = [](const char*, const char*) {
        errno = EROFS;
        return -1;
    };
    // No further title is asked for.
    const Outcome out = add({"7", "sf", "3", "Alien", "y"});
    // Put back before the checks, because the replaced function would otherwise stay in force for
    // whatever saves next.
    useSystemFileOps();
    EXPECT_EQ(out.ending, Ending::Restarted);
    // The ending is the same as after a good save; the absent notice is what tells them apart,
    // since nothing was added.
    EXPECT_FALSE(out.notice);
    EXPECT_NE(screenRow(12).find("Could not save videos.dat: Read-only file system. Nothing was "
                                 "changed."),
              std::string::npos)
        << screenDump();
    // The "y" in the keys did not lead to a second attempt, and the old catalogue is still there
    // as it was loaded.
    EXPECT_TRUE(fileUnchanged());
}

}  // namespace
}  // namespace korvanel::testing
