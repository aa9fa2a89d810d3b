// Whatever lines a load gives, saving them and loading the result gives the
// same lines back: no line is ever joined to the next or split.
#include <gtest/gtest.h>

#include <random>

#include "catalogue/catalogue.h"
#include "catalogue/save.h"
#include "menu/session.h"
#include "support/reference_lines.h"
#include "support/scripted_terminal.h"

namespace korvanel {
namespace {

using testing::resetState;
using testing::storedText;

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
        loadFromBytes(session().table, file);
        const std::vector<std::string> after = linesOf(catalogueBytes(session().table));
        // Empty lines are not written; every other line comes back as it was.
        std::vector<std::string> nonEmpty;
        for (int i = 0; i < session().table.lineCount; ++i) {
            const std::string line(session().table.Catalogue[i].line);
            if (!line.empty()) nonEmpty.push_back(line);
        }
        EXPECT_EQ(after, nonEmpty) << "file bytes: " << ::testing::PrintToString(file);
        if (HasFailure()) break;
    }
}

// Lines with Unix line ends, as an editor or `echo >>` leaves them, are
// lines of their own, before and after a save, and so is what follows one
// whose LF stood apart from the CR LF after it.
TEST(SaveRoundTrip, LinesEndedByALineFeedAreLinesOfTheirOwn) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> saved;
    };
    const std::vector<Case> cases = {
        {"a last line ended by LF, then an added entry",
         "  000000Begin\r\n  7SF3Alien\n",
         {"  000000Begin", "  7SF3Alien", "  5DR3Heat"}},
        {"two lines appended with echo",
         "  000000Begin\r\n  1SF3Alien\r\n  2DR4Heat\r\n  3CM1Airplane\n  4DR2Jaws\n",
         {"  000000Begin", "  1SF3Alien", "  2DR4Heat", "  3CM1Airplane", "  4DR2Jaws",
          "  5DR3Heat"}},
        {"LF, NUL, CR LF in mid-file",
         "  000000Begin\r\n  1AB3abc\n\0\r\n  2CD4Next\r\n"s,
         {"  000000Begin", "  1AB3abc", "  2CD4Next", "  5DR3Heat"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetState();
        loadFromBytes(session().table, c.file);
        ASSERT_TRUE(appendEntry(session().table, "  5DR3Heat"));
        EXPECT_EQ(linesOf(catalogueBytes(session().table)), c.saved);
    }
}

TEST(SaveRoundTrip, AppendedEntriesAreCountedAndSavedBehindTheOthers) {
    // An empty file: the first entry gets the sentinel line before it.
    resetState();
    loadFromBytes(session().table, "");
    ASSERT_TRUE(appendEntry(session().table, "  1SF3Alien"));
    EXPECT_EQ(session().table.lineCount, 2);
    EXPECT_EQ(catalogueBytes(session().table), "  000000Begin\r\n  1SF3Alien\r\n");

    // Every entry appended is counted at once, up to the last slot of the table.
    resetState();
    loadFromBytes(session().table, "  000000Begin\r\n");
    for (int i = 1; i <= kLastSlot; ++i)
        ASSERT_TRUE(appendEntry(session().table, "  1DR1T" + std::to_string(i)));
    EXPECT_EQ(session().table.lineCount, kSlotCount);
    EXPECT_FALSE(appendEntry(session().table, "  2DR1Beyond"));
    EXPECT_EQ(session().table.lineCount, kSlotCount);
    const std::vector<std::string> lines = linesOf(catalogueBytes(session().table));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kSlotCount));
    EXPECT_EQ(lines.back(), "  1DR1T750");
}

}  // namespace
}  // namespace korvanel
