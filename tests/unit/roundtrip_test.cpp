// Whatever lines a load gives, saving them and loading the result gives the
// same lines back: no line is ever joined to the next or split.
#include <gtest/gtest.h>

#include <random>

#include "catalogue/catalogue.h"
#include "catalogue/save.h"
#include "state.h"
#include "support/scripted_terminal.h"

namespace korvanel {
namespace {

using testing::resetState;
using testing::storedText;

std::vector<std::string> linesOf(std::string_view bytes) {
    LineReader r = makeReader(bytes);
    std::vector<std::string> lines;
    while (!atEndOfFile(r)) lines.push_back(readFileLine(r));
    return lines;
}

// The line a save writes for a loaded line: its trailing LFs give way to CR LF
// (a line of LFs alone is not written).
std::string savedForm(std::string line) {
    while (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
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

TEST(SaveRoundTrip, ALastLineEndedByALineFeedIsNotJoinedToAnAddedEntry) {
    resetState();
    loadFromBytes(std::string("  000000Begin\r\n  7SF3Alien\n"));
    ASSERT_EQ(state().lineCount, 2);
    state().Catalogue[2].line = storedText("  5DR3Heat");
    const std::vector<std::string> lines = linesOf(catalogueBytes());
    EXPECT_EQ(lines, (std::vector<std::string>{"  000000Begin", "  7SF3Alien", "  5DR3Heat"}));
}

}  // namespace
}  // namespace korvanel
