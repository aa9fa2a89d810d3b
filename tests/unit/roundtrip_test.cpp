// Whatever lines a load gives, saving them and loading the result gives the
// same lines back: no line is ever joined to the next or split.
#include <gtest/gtest.h>

#include <random>

#include "catalogue/catalogue.h"
#include "catalogue/save.h"
#include "state.h"
#include "support/reference_lines.h"
#include "support/scripted_terminal.h"

namespace korvanel {
namespace {

using testing::resetState;
using testing::storedText;

using testing::savedForm;

// Every line the reading rules cut from the bytes, with no limit.
std::vector<std::string> linesOf(std::string_view bytes) {
    return testing::referenceLines(bytes);
}

TEST(SaveRoundTrip, LoadedLinesComeBackAfterASave) {
    std::mt19937 rng(20261222);
    const char alphabet[] = {'a', '\n', '\r', '\0', ' '};
    for (int round = 0; round < 3000; ++round) {
        std::string file = "  000000Begin\r\n";
        const int length = static_cast<int>(rng() % 24);
        for (int i = 0; i < length; ++i) file.push_back(alphabet[rng() % sizeof alphabet]);
        resetState();
        loadFromBytes(file);
        const std::vector<std::string> after = linesOf(catalogueBytes());
        // Empty lines are not written; every other line comes back as it was.
        std::vector<std::string> nonEmpty;
        for (int i = 0; i < state().lineCount; ++i) {
            const std::string line = savedForm(std::string(state().Catalogue[i].line));
            if (!line.empty()) nonEmpty.push_back(line);
        }
        EXPECT_EQ(after, nonEmpty) << "file bytes: " << ::testing::PrintToString(file);
        if (HasFailure()) break;
    }
}

TEST(SaveRoundTrip, ALineEndedByALineFeedInMidFileIsNotJoinedToTheNext) {
    resetState();
    loadFromBytes(std::string("  000000Begin\r\n  1AB3abc\n\0\r\n  2CD4Next\r\n", 40));
    ASSERT_EQ(state().lineCount, 3);
    ASSERT_EQ(state().Catalogue[1].line, "  1AB3abc\n");
    const std::vector<std::string> lines = linesOf(catalogueBytes());
    EXPECT_EQ(lines, (std::vector<std::string>{"  000000Begin", "  1AB3abc", "  2CD4Next"}));
}

TEST(SaveRoundTrip, ALastLineEndedByALineFeedIsNotJoinedToAnAddedEntry) {
    resetState();
    loadFromBytes(std::string("  000000Begin\r\n  7SF3Alien\n"));
    ASSERT_EQ(state().lineCount, 2);
    ASSERT_TRUE(appendEntry("  5DR3Heat"));
    const std::vector<std::string> lines = linesOf(catalogueBytes());
    EXPECT_EQ(lines, (std::vector<std::string>{"  000000Begin", "  7SF3Alien", "  5DR3Heat"}));
}

TEST(SaveRoundTrip, AppendedEntriesAreCountedAndSavedBehindTheOthers) {
    // An empty file: the first entry gets the sentinel line before it.
    resetState();
    loadFromBytes("");
    ASSERT_TRUE(appendEntry("  1SF3Alien"));
    EXPECT_EQ(state().lineCount, 2);
    EXPECT_EQ(catalogueBytes(), "  000000Begin\r\n  1SF3Alien\r\n");

    // Every entry appended is counted at once, up to the last slot of the table.
    resetState();
    loadFromBytes("  000000Begin\r\n");
    for (int i = 1; i <= kLastSlot; ++i) ASSERT_TRUE(appendEntry("  1DR1T" + std::to_string(i)));
    EXPECT_EQ(state().lineCount, kSlotCount);
    EXPECT_FALSE(appendEntry("  2DR1Beyond"));
    EXPECT_EQ(state().lineCount, kSlotCount);
    const std::vector<std::string> lines = linesOf(catalogueBytes());
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kSlotCount));
    EXPECT_EQ(lines.back(), "  1DR1T750");
}

}  // namespace
}  // namespace korvanel
