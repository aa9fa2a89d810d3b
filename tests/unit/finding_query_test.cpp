/*
 * Search terms: words and phrases in the title, the field prefixes, volume
 * ranges, ratings by label or digit, all terms together, and the terms that
 * are usage errors. Also the entry a record line holds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "finding/entry.h"
#include "finding/query.h"

namespace korvanel::finding {
namespace {

// Built on the first call and shared by the tests. An entry's number is its place in the list,
// from 1, and the expected results below are these numbers, so a new line belongs at the end.
const std::vector<Entry>& catalogue() {
    static const std::vector<Entry> entries = [] {
        const std::vector<std::string> lines = {
            " 12DR4Heat",
            " 12CM1Am\x82lie",
            "  7DR3Der Himmel \x81"
            "ber Berlin",
            " 20SF3The Abyss",
            " 10CD2La dolce vita",
            "101TH5La Haine",
            " 15SF4The Thing",
            "  9HM0Home movie: summer 1999",
            " ab  7Star Trek: Generations",
            "  3fa2Babe",
        };
        std::vector<Entry> e;
        for (std::size_t i = 0; i < lines.size(); ++i)
            e.push_back(entryFromLine(static_cast<int>(i + 1), lines[i]));
        return e;
    }();
    return entries;
}

// Parses the arguments as one query and returns the numbers of the entries it matches, in
// catalogue order. A refused query is recorded as a failure and gives an empty list. ASSERT cannot
// be used here, because it returns without a value.
std::vector<int> found(const std::vector<std::string>& arguments) {
    Result<Query> query = parseQuery(arguments);
    if (!query) {
        ADD_FAILURE() << "refused: " << query.message();
        return {};
    }
    std::vector<int> numbers;
    for (const Entry& e : catalogue())
        if (matches(*query, e)) numbers.push_back(e.number);
    return numbers;
}

TEST(SearchQuery, FindsTheEntriesMatchingEveryTerm) {
    // The arguments in one case must all match the same entry. "la dolce" as one argument is a
    // phrase, while "la" and "vita" as two are separate words that need not be adjacent. A volume
    // is compared as a number, so 012 finds " 12". Ratings 6 to 9 have no label, so entry 9 is
    // found by its digit 7.
    const struct {
        std::vector<std::string> arguments;
        std::vector<int> entries;
    } cases[] = {
        {{"heat"}, {1}},
        {{"HEAT"}, {1}},
        {{"AM\xC3\x89"}, {2}},  // AMÉ
        {{"\xC3\x9C"
          "BER"},
         {3}},  // ÜBER
        {{"amelie"}, {2}},
        {{"la dolce"}, {5}},           // a phrase the shell passed as one argument
        {{"\"la dolce\" vita"}, {5}},  // a quoted phrase and a word in one argument
        {{"dolce haine"}, {}},
        {{"la", "vita"}, {5}},
        {{"la", "haine", "vita"}, {}},
        {{"title:the"}, {4, 7}},
        {{"TITLE:\"the thing\""}, {7}},
        {{"volume:12"}, {1, 2}},
        {{"volume:012"}, {1, 2}},
        {{"volume:10-15"}, {1, 2, 5, 7}},
        {{"volume:7-7"}, {3}},
        {{"volume:100-999"}, {6}},
        {{"volume:0-999"}, {1, 2, 3, 4, 5, 6, 7, 8, 10}},  // "ab" is no number
        {{"code:sf"}, {4, 7}},
        {{"CODE:DR"}, {1, 3}},
        {{"code:FA"}, {10}},
        {{"rating:pg13"}, {3, 4}},
        {{"rating:3"}, {3, 4}},
        {{"rating:--"}, {8}},
        {{"rating:G"}, {2}},
        {{"rating:7"}, {9}},
        {{"rating:NC17", "volume:101"}, {6}},
        {{"rating:r", "code:sf"}, {7}},
        {{"trek:"}, {9}},  // not a field: words in the title
        {{"movie:"}, {8}},
        {{"volume:1-9", "thing"}, {}},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& a : c.arguments) shown += "[" + a + "]";
        EXPECT_EQ(found(c.arguments), c.entries) << shown;
    }
}

// Covers no term at all, an empty or unclosed quote, a prefix without a value, a range that is
// reversed, open or has three parts, a volume over 999, and a rating that is neither a label nor a
// single digit. In {"heat", "title:"} one bad term refuses the whole query.
TEST(SearchQuery, MalformedTermsAreUsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {""},
        {"   "},
        {"\"\""},
        {"\"la dolce"},
        {"heat", "title:"},
        {"volume:"},
        {"volume:x"},
        {"volume:20-10"},
        {"volume:1000"},
        {"volume:-5"},
        {"volume:5-"},
        {"volume:1-2-3"},
        {"rating:PG-13"},
        {"rating:10"},
        {"rating:X"},
        {"code:"},
    };
    for (const auto& arguments : cases) {
        std::string shown;
        for (const std::string& a : arguments) shown += "[" + a + "]";
        const Result<Query> query = parseQuery(arguments);
        // This stops the test if the query was accepted, since the message below is that of a
        // refusal.
        ASSERT_FALSE(query.ok()) << shown;
        EXPECT_FALSE(query.message().empty()) << shown;
    }
}

TEST(CatalogueEntry, TheFieldsOfARecordLine) {
    const Entry full = entryFromLine(4, "123CM3Title");
    EXPECT_EQ(full.number, 4);
    EXPECT_EQ(full.volume, "123");
    EXPECT_EQ(full.code, "CM");
    EXPECT_EQ(full.rating, '3');
    EXPECT_EQ(full.title, "Title");
    // The line ends inside the code: the code keeps the one character there is, the title is
    // empty, and the absent rating is shown as unrated.
    const Entry shortLine = entryFromLine(1, "  5C");
    EXPECT_EQ(shortLine.code, "C");
    EXPECT_EQ(shortLine.title, "");
    EXPECT_EQ(ratingLabel(shortLine.rating), " -- ");

    // Blanks before the digits are allowed. A blank between digits, a letter, or no digit at all
    // gives no number.
    const struct {
        std::string volume;
        std::optional<int> number;
    } volumes[] = {{"  5", 5},
                   {" 42", 42},
                   {"999", 999},
                   {"   ", std::nullopt},
                   {" 4x", std::nullopt},
                   {"4 2", std::nullopt},
                   {"", std::nullopt}};
    for (const auto& v : volumes) EXPECT_EQ(volumeNumber(v.volume), v.number) << v.volume;

    // Labels are four characters wide so that the columns line up. The digits 6 to 9 give blanks,
    // and anything but a digit reads as unrated.
    const struct {
        char rating;
        std::string label;
    } ratings[] = {{'0', " -- "}, {'1', " G  "}, {'3', "PG13"}, {'5', "NC17"},
                   {'6', "    "}, {'9', "    "}, {'x', " -- "}, {' ', " -- "}};
    for (const auto& r : ratings) EXPECT_EQ(ratingLabel(r.rating), r.label) << r.rating;
}

}  // namespace
}  // namespace korvanel::finding
