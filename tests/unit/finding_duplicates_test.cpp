/*
 * Duplicate titles: the groups found once case, accents, a leading article,
 * punctuation and blanks are set aside, and their printed form.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "finding/duplicates.h"

namespace korvanel::finding {
namespace {

// Builds each record line from the title's position: title 0 becomes entry 1 with the line "
// 10DR1" and the title. The one blank and two digits fill the three volume columns, which holds
// for up to 90 titles.
std::vector<Entry> entriesOf(const std::vector<std::string>& titles) {
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < titles.size(); ++i)
        entries.push_back(entryFromLine(static_cast<int>(i + 1),
                                        " " + std::to_string(10 + i) + "DR1" + titles[i]));
    return entries;
}

TEST(Duplicates, GroupsTitlesThatDifferOnlyInCaseAccentsArticlesPunctuationAndBlanks) {
    const std::vector<Entry> entries = entriesOf({
        "The Thing",          // 1
        "Heat",               // 2
        "Am\x82lie",          // 3
        "Thing",              // 4
        "L'Atalante",         // 5
        "THE THING!",         // 6
        "heat",               // 7
        "Heat 2",             // 8
        "Atalante",           // 9
        "AMELIE",             // 10
        "Spider-Man",         // 11
        "Spider  Man",        // 12
        "\xADThree Amigos!",  // 13 (¡)
        "Three Amigos",       // 14
        "",                   // 15
        "  ",                 // 16
        "!!!",                // 17
        "...",                // 18
        "Thelma",             // 19
        "The",                // 20
        "Das Boot",           // 21
        "Boot",               // 22
    });
    // The groups hold positions from 0, not the entry numbers in the margin above, so {0, 3, 5} is
    // entries 1, 4 and 6. Groups follow their first member. Titles with nothing left after folding
    // (15 to 18) form no group, and "The" alone joins none.
    const std::vector<std::vector<std::size_t>> expected = {
        {0, 3, 5}, {1, 6}, {2, 9}, {4, 8}, {10, 11}, {12, 13}, {20, 21},
    };
    EXPECT_EQ(duplicateGroups(entries, defaultArticles()), expected);
}

TEST(Duplicates, TheArticlesComeFromTheSetting) {
    const std::vector<Entry> entries = entriesOf({"Die Hard", "Hard", "The Hard"});
    EXPECT_EQ(duplicateGroups(entries, defaultArticles()),
              (std::vector<std::vector<std::size_t>>{{1, 2}}));
    // The given list replaces the default one: "die" is now set aside and "the" is not, so "The
    // Hard" drops out and "Die Hard" pairs with "Hard".
    EXPECT_EQ(duplicateGroups(entries, articlesFrom("die")),
              (std::vector<std::vector<std::size_t>>{{0, 1}}));
}

TEST(Duplicates, PrintedAsEntryLinesGroupByGroup) {
    const std::vector<Entry> entries = entriesOf({"Heat", "Babe", "HEAT", "babe", "Alien"});
    // Entries keep their own numbers, a blank line parts the groups, and "Alien", which has no
    // double, is left out.
    EXPECT_EQ(duplicatesText(entries, duplicateGroups(entries, defaultArticles()), Output::Utf8),
              "  1   10  DR   G    Heat\n"
              "  3   12  DR   G    HEAT\n"
              "\n"
              "  2   11  DR   G    Babe\n"
              "  4   13  DR   G    babe\n");
    EXPECT_EQ(duplicatesText(entries, {}, Output::Utf8), "No duplicate titles.\n");
}

}  // namespace
}  // namespace korvanel::finding
