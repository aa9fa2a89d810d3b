// A catalogue whose first line holds nothing (a file made with an empty echo,
// or starting with a line end, a lone NUL or CR): whatever option 7, 8 or 9
// saves keeps a line for the sentinel's slot, so entry 1 stays entry 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editing/editing.h"
#include "editing_fixture.h"

namespace korvanel::testing {
namespace {

using namespace std::string_literals;

using FirstLineTest = EditingTest;

// The titles of the entries after loading the file afresh.
std::vector<std::string> titlesOnDisk() {
    resetState();
    EXPECT_TRUE(loadCatalogue(session().table).ok());
    std::vector<std::string> titles;
    for (int i = 1; i < session().table.lineCount; ++i)
        titles.emplace_back(session().table.Catalogue[i].title);
    return titles;
}

const std::vector<std::string> kEmptyFirstLines = {"\r\n", "\n", "\0"s, "\r", "\0\r\n"s};

TEST_F(FirstLineTest, AnAddedTitleStaysAnEntry) {
    for (const std::string& first : kEmptyFirstLines) {
        SCOPED_TRACE(::testing::PrintToString(first));
        install();
        writeFileBytes(kCatalogueFile, first);
        EXPECT_TRUE(loadCatalogue(session().table).ok());
        typeLines({"7", "sf", "3", "Alien", "n"});
        EXPECT_EQ(runRoutine(addTitles).ending, Ending::Restarted);
        EXPECT_EQ(titlesOnDisk(), std::vector<std::string>{"Alien"});

        install();
        EXPECT_TRUE(loadCatalogue(session().table).ok());
        typeLine("8");  // a volume, then no more keys
        EXPECT_EQ(runRoutine(addTitles).ending, Ending::OutOfKeys);
        EXPECT_EQ(screenText(6, 27, 23), "Number of Entries =  1 ");
    }
}

TEST_F(FirstLineTest, ASortOrAnEditLosesNoEntry) {
    struct Change {
        const char* name;
        void (*routine)(Table&);
        std::vector<std::string> keys;
        std::vector<std::string> titles;
    };
    const std::vector<Change> changes = {
        {"title sort", sortCatalogue, {"1"}, {"One", "Two"}},
        {"volume sort", sortCatalogue, {"2"}, {"One", "Two"}},
        {"edit of entry 2",
         editOrDeleteEntry,
         {"1", "2", "2", "1", "sf", "Second"},
         {"One", "Second"}},
    };
    for (const std::string& first : {"\r\n"s, "\0\r\n"s, "\r"s}) {
        for (const Change& c : changes) {
            SCOPED_TRACE(c.name + (" after " + ::testing::PrintToString(first)));
            install();
            writeFileBytes(kCatalogueFile, first + "  1DR1One\r\n  2SF1Two\r\n");
            EXPECT_TRUE(loadCatalogue(session().table).ok());
            typeLines(c.keys);
            EXPECT_EQ(runRoutine(c.routine).ending, Ending::Restarted);
            EXPECT_EQ(titlesOnDisk(), c.titles);
        }
    }
}

TEST_F(FirstLineTest, AnAddRefusedOnAnEmptyFileLeavesNoSentinelToBeSavedLater) {
    writeFileBytes(kCatalogueFile, "");
    EXPECT_TRUE(loadCatalogue(session().table).ok());
    typeLine("0");
    EXPECT_EQ(runRoutine(addTitles).ending, Ending::Returned);
    EXPECT_EQ(session().table.lineCount, 0);
    EXPECT_EQ(catalogueBytes(session().table), "");
}

}  // namespace
}  // namespace korvanel::testing
