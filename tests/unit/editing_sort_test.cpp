// Option 7: the sort choice, the title and volume orders, and what is saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "editing/editing.h"
#include "editing/sorting.h"
#include "editing_fixture.h"
#include "support/exchange_sorts.h"

namespace korvanel::testing {
namespace {

using testing::resetState;
using testing::storedText;

using SortTest = EditingTest;

// Runs option 7 with the typed choice.
Outcome sortWith(const std::string& choice) {
    // The catalogue must be loaded already; the choice is the only key, as the sort asks nothing
    // further.
    typeLine(choice);
    return runRoutine(sortCatalogue);
}

TEST_F(SortTest, ChoiceScreenAndUnusableChoicesChangeNothing) {
    loadEntries({" 12SF3Zulu", "  2DR1alien"});
    EXPECT_EQ(runRoutine(sortCatalogue).ending, Ending::OutOfKeys);
    EXPECT_EQ(screenText(10, 10, 10), "Sort by...");
    EXPECT_EQ(screenText(11, 12, 8), "1  Title");
    EXPECT_EQ(screenText(12, 12, 21), "2  Tape Volume Number");
    // The cursor waits on the row below the two choices, where the answer is typed.
    EXPECT_EQ(theScreen().row, 13);
    EXPECT_EQ(theScreen().col, 12);

    for (const char* choice : {"0", "3", "", "abc", "-0.5", "0.9"}) {
        install();
        // These entries are already in title order, since "Z" is byte 90 and "a" is 97. A title
        // sort run by mistake would leave the same lines and show only in the ending; a volume
        // sort would swap them.
        loadEntries({" 12SF3Zulu", "  2DR1alien"});
        EXPECT_EQ(sortWith(choice).ending, Ending::Returned) << choice;
        EXPECT_TRUE(fileUnchanged()) << choice;
        EXPECT_EQ(session().table.Catalogue[1].line, " 12SF3Zulu") << choice;
    }
}

// The fraction is dropped, not rounded: 1.9 still sorts by title and 2.7 by volume.
TEST_F(SortTest, WholePartOfTheChoiceSelectsTheSort) {
    struct Case {
        const char* choice;
        std::vector<std::string> saved;
    };
    // By title "Zulu" orders before "alien"; by volume "  2" before " 12".
    const std::vector<Case> cases = {
        {"1", {" 12SF3Zulu", "  2DR1alien"}},
        {"1.9", {" 12SF3Zulu", "  2DR1alien"}},
        {"2", {"  2DR1alien", " 12SF3Zulu"}},
        {"2.7", {"  2DR1alien", " 12SF3Zulu"}},
    };
    for (const Case& c : cases) {
        // Start from the order opposite to the expected one.
        std::vector<std::string> reversed(c.saved.rbegin(), c.saved.rend());
        install();
        loadEntries(reversed);
        const Outcome out = sortWith(c.choice);
        ASSERT_EQ(out.ending, Ending::Restarted) << c.choice;
        // Unlike an edit, a finished sort restarts without a notice.
        EXPECT_FALSE(out.notice) << c.choice;
        EXPECT_EQ(screenText(10, 31, 21), "SORTING...please wait") << c.choice;
        EXPECT_EQ(fileLines(), withSentinel(c.saved)) << c.choice;
    }
}

TEST_F(SortTest, TitleOrderIsByteOrderAndStable) {
    // Keys compare by byte, so a blank (32) comes before capitals (65 to 90) and those before
    // small letters (97 to 122). The two empty keys come first, in the order they were loaded.
    loadEntries({
        "  1SF3alien", "  2DR1Zulu", "  3CM2 Blank first", "  4FA0Alien",
        "  5TH4Zulu",  // equal titles keep their order: 2 before 5 before 6
        "  6AV5Zulu",
        "  7MU0",  // empty title
        "  8SF",   // shorter than six characters: empty key as well
    });
    ASSERT_EQ(sortWith("1").ending, Ending::Restarted);
    EXPECT_EQ(fileLines(), withSentinel({
                               "  7MU0",
                               "  8SF",
                               "  3CM2 Blank first",
                               "  4FA0Alien",
                               "  2DR1Zulu",
                               "  5TH4Zulu",
                               "  6AV5Zulu",
                               "  1SF3alien",
                           }));
    // Reloaded, the short line has an empty title and sorts again without harm.
    install();
    EXPECT_TRUE(loadCatalogue(session().table).ok());
    // Eight entries and the sentinel; the short line now sits in slot 2, behind the other empty
    // title.
    EXPECT_EQ(session().table.lineCount, 9);
    EXPECT_EQ(session().table.Catalogue[2].title, "");
    ASSERT_EQ(sortWith("1").ending, Ending::Restarted);
    EXPECT_EQ(fileLines()[2], "  8SF");
}

TEST_F(SortTest, VolumeOrderIsNumericForJustifiedVolumesThenCodeRatingTitle) {
    // The order is that of the whole line, byte by byte. It is numeric because volumes are
    // right-justified and a blank sorts below a digit: "  9", " 12", "102". Equal volumes fall
    // through to the code, then the rating, then the title, so Eta precedes Zeta.
    loadEntries({"102SF1Alpha", " 12DR1Beta", "  2SF3Gamma", "  2DR5Delta", "  2DR1Zeta",
                 "  2DR1Eta", "  9CM0Theta"});
    ASSERT_EQ(sortWith("2").ending, Ending::Restarted);
    EXPECT_EQ(fileLines(), withSentinel({"  2DR1Eta", "  2DR1Zeta", "  2DR5Delta", "  2SF3Gamma",
                                         "  9CM0Theta", " 12DR1Beta", "102SF1Alpha"}));
}

TEST_F(SortTest, VolumeSortKeepsTheSentinelFirstEvenWhenALineOrdersBeforeIt) {
    // A volume of blanks (which an edit accepts) orders before "  0...".
    loadEntries({"  5SF3Five", "   DR1Blank", "  -1CM0Minus"});
    ASSERT_EQ(sortWith("2").ending, Ending::Restarted);
    EXPECT_EQ(fileLines(), withSentinel({"   DR1Blank", "  -1CM0Minus", "  5SF3Five"}));
    install();
    EXPECT_TRUE(loadCatalogue(session().table).ok());
    // Three entries and the sentinel, so none was lost or taken for the sentinel on reloading.
    EXPECT_EQ(session().table.lineCount, 4);
    EXPECT_EQ(session().table.Catalogue[1].title, "Blank");
}

// The sorts move only the record lines. Afterwards slot 1 holds the line of Aaa beside the title
// Bbb, so the derived fields must not be read until the catalogue is loaded again.
TEST_F(SortTest, SortsLeaveTheDerivedColumnsWhereTheyWere) {
    loadEntries({"  2SF3Bbb", "  1DR1Aaa"});
    sortByTitle(session().table);
    EXPECT_EQ(session().table.Catalogue[1].line, "  1DR1Aaa");
    EXPECT_EQ(session().table.Catalogue[1].title, "Bbb");
    EXPECT_EQ(session().table.Catalogue[0].line, kSentinelLine);
}

// Random catalogues with many equal keys: the stable sorts give exactly the
// order of the exchange passes.
TEST(SortOrders, StableSortsMatchTheExchangePasses) {
    // The fixed seed repeats the same 200 catalogues on each run, so a failing round number can be
    // reproduced.
    std::mt19937 rng(20240611);
    // Gives 0 to n - 1, and n must be positive. Taking the remainder directly keeps the values the
    // same across standard libraries, which a standard distribution would not promise.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const std::string letters = "aAbB zZ";
    for (int round = 0; round < 200; ++round) {
        // From 0 to 59 entries, so a catalogue with nothing but the sentinel can occur as well.
        const int entries = pick(60);
        std::vector<std::string> lines = {kSentinelLine};
        for (int i = 0; i < entries; ++i) {
            // Only 15 volumes, two codes and titles of at most three letters, which makes equal
            // keys frequent; without them a loss of stability would go unnoticed.
            std::string volume = std::to_string(1 + pick(15));
            volume.insert(0, 3 - volume.size(), ' ');
            std::string line = volume + (pick(2) ? "SF" : "DR") + std::to_string(pick(6));
            const int titleLength = pick(4);
            for (int k = 0; k < titleLength; ++k)
                line += letters[static_cast<std::size_t>(pick(7))];
            // About one line in ten is cut to 3, 4 or 5 characters, which leaves the volume whole
            // but no title, so its title key is empty.
            if (pick(10) == 0) line = line.substr(0, static_cast<std::size_t>(3 + pick(3)));
            lines.push_back(line);
        }
        // Both sorts work in place, so the table is rebuilt from the same lines before each one.
        // Only the record lines are set, not the derived fields.
        auto fill = [&] {
            resetState();
            for (std::size_t i = 0; i < lines.size(); ++i)
                session().table.Catalogue[i].line = storedText(lines[i]);
            session().table.lineCount = static_cast<int>(lines.size());
        };
        auto taken = [&] {
            std::vector<std::string> out;
            for (std::size_t i = 0; i < lines.size(); ++i)
                out.emplace_back(session().table.Catalogue[i].line);
            return out;
        };
        fill();
        sortByTitle(session().table);
        const std::vector<std::string> byTitle = taken();
        fill();
        // Takes no table: it works on the session's table, which fill() has just restored and
        // taken() reads back.
        testing::sortByTitleExchange();
        ASSERT_EQ(byTitle, taken()) << "round " << round;

        fill();
        sortByVolume(session().table);
        const std::vector<std::string> byVolume = taken();
        fill();
        testing::sortByVolumeExchange();
        ASSERT_EQ(byVolume, taken()) << "round " << round;
        // The sentinel is part of this check. Volumes start at 1 here, so its "  0" sorts before
        // the other lines.
        ASSERT_TRUE(std::is_sorted(byVolume.begin(), byVolume.end()));
    }
    // These tests have no fixture to set up the shared state, so they clear it themselves.
    resetState();
}

TEST(SortOrders, FullTableSortsWithinItsSlots) {
    resetState();
    // A line count equal to the slot count means that no slot is free, so a step past the last
    // entry would leave the table.
    session().table.lineCount = kSlotCount;
    session().table.Catalogue[0].line = Text(kSentinelLine);
    for (int i = 1; i < kSlotCount; ++i) {
        // Volumes run downwards, 750 in slot 1 to 1 in slot 750, so the sort has to reverse the
        // whole table. None has more than three digits, which keeps the padding length below from
        // going negative.
        std::string volume = std::to_string(kSlotCount - i);
        volume.insert(0, 3 - volume.size(), ' ');
        session().table.Catalogue[i].line = storedText(volume + "SF3T");
    }
    sortByVolume(session().table);
    EXPECT_EQ(session().table.Catalogue[0].line, kSentinelLine);
    EXPECT_EQ(session().table.Catalogue[1].line, "  1SF3T");
    EXPECT_EQ(session().table.Catalogue[kLastSlot].line, "750SF3T");
    resetState();
}

}  // namespace
}  // namespace korvanel::testing
