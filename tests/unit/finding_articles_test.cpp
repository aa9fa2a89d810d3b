/*
 * Leading articles for the title order: the default list in each of its
 * languages, the list from KORVANEL_ARTICLES, the words that are not
 * articles, and the order with its ties.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "finding/articles.h"

namespace korvanel::finding {
namespace {

// Titles are in code page 437, keys in folded text: \x8B (ï) becomes i and \x81 (ü) becomes u.
// Only the leading article goes, so "Des hommes et des dieux" keeps its second "des". An article
// must be a whole word, or end in an apostrophe, so "Anaconda" and "Lassie" stay whole. "Die" is
// left out of the defaults, which keeps "Die Hard" under d. A title that is nothing but an article
// keeps it, trailing blanks included.
TEST(Articles, TheDefaultListSetsAsideEachLanguagesArticles) {
    const Articles articles = defaultArticles();
    const struct {
        std::string title;
        std::string key;
    } cases[] = {
        // English
        {"The Abyss", "abyss"},
        {"A Fish Called Wanda", "fish called wanda"},
        {"An American Werewolf in London", "american werewolf in london"},
        {"THE  ABYSS", "abyss"},
        // French
        {"L'Atalante", "atalante"},
        {"L' Atalante", "atalante"},
        {"La Haine", "haine"},
        {"Le Samoura\x8B", "samourai"},
        {"Les Mis\x82rables", "miserables"},
        {"Un proph\x8Ate", "prophete"},
        {"Une femme est une femme", "femme est une femme"},
        {"Des hommes et des dieux", "hommes et des dieux"},
        // German
        {"Der Himmel \x81"
         "ber Berlin",
         "himmel uber berlin"},
        {"Das Boot", "boot"},
        {"Ein Mann f\x81r jede Tonart", "mann fur jede tonart"},
        {"Eine Liebe in Deutschland", "liebe in deutschland"},
        // Spanish
        {"El laberinto del fauno", "laberinto del fauno"},
        {"Los olvidados", "olvidados"},
        {"Las Hurdes", "hurdes"},
        {"Unos pocos", "pocos"},
        // Italian
        {"Il Postino", "postino"},
        {"Lo chiamavano Trinit\x85", "chiamavano trinita"},
        {"Gli uccelli", "uccelli"},
        {"L'avventura", "avventura"},
        {"Un'altra vita", "altra vita"},
        {"Uno bianca", "bianca"},
        // Dutch
        {"De lift", "lift"},
        {"Het meisje met het rode haar", "meisje met het rode haar"},
        {"Een vlucht regenwulpen", "vlucht regenwulpen"},
        {"'t Schaep met de 5 pooten", "schaep met de 5 pooten"},
        // Portuguese
        {"O Pagador de Promessas", "pagador de promessas"},
        {"Os Verdes Anos", "verdes anos"},
        {"Um Filme Falado", "filme falado"},
        {"Uma Abelha na Chuva", "abelha na chuva"},
        // Not an article, or nothing after it
        {"Thelma & Louise", "thelma & louise"},
        {"Anaconda", "anaconda"},
        {"Lassie", "lassie"},
        {"Die Hard", "die hard"},
        {"I Am Legend", "i am legend"},
        {"As Good as It Gets", "as good as it gets"},
        {"Den of Thieves", "den of thieves"},
        {"The", "the"},
        {"The   ", "the   "},
        {"L'", "l'"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(titleKey(c.title, articles), c.key) << c.title;
}

// The setting is split at commas, with the blanks around each word and its case ignored. It
// replaces the defaults rather than adding to them: with the German list "The Abyss" keeps its
// article. A setting with no word in it, empty or only commas and blanks, falls back to the
// defaults.
TEST(Articles, TheSettingReplacesTheDefaultList) {
    const struct {
        std::string setting;
        std::string title;
        std::string key;
    } cases[] = {
        {"die, der ,DAS", "Die Hard", "hard"},
        {"die, der ,DAS", "Das Boot", "boot"},
        {"die, der ,DAS", "The Abyss", "the abyss"},
        {"d'", "D'Artagnan", "artagnan"},
        {"d\u2019", "D'Artagnan", "artagnan"},  // typed with a typographic apostrophe
        {"Ō", "O Brother", "brother"},          // folded as typed text
        {"", "The Abyss", "abyss"},
        {" , ,", "The Abyss", "abyss"},
        {"i", "I Am Legend", "am legend"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titleKey(c.title, articlesFrom(c.setting)), c.key)
            << c.setting << " | " << c.title;
}

TEST(Articles, TheOrderIgnoresArticlesCaseAndAccentsWithTiesInByteOrder) {
    // The last three titles share the key "thing", so their bytes decide: H sorts before h, and
    // then e before i in "The Thing" and "Thing". \x90 is É, which folds to e and puts the title
    // between "Elephant" and "Emma".
    const std::vector<std::string> expected = {
        "The Abyss", "L'Atalante", "Das Boot", "La dolce vita", "Elephant",  "\x90mile",
        "Emma",      "La Haine",   "Heat",     "THING",         "The Thing", "Thing",
    };
    std::vector<std::string> titles = expected;
    // Reversing and then rotating gives a start that is out of order but the same on every run.
    std::reverse(titles.begin(), titles.end());
    std::rotate(titles.begin(), titles.begin() + 5, titles.end());
    const Articles articles = defaultArticles();
    std::stable_sort(titles.begin(), titles.end(), [&](const std::string& a, const std::string& b) {
        return titleBefore(a, b, articles);
    });
    EXPECT_EQ(titles, expected);

    std::vector<std::string> equalTitles = {"Heat", "Alien", "Heat", "The Abyss", "Heat"};
    const std::vector<std::string_view> views(equalTitles.begin(), equalTitles.end());
    // titleOrder returns positions in the input, not titles: 3 is "The Abyss", 1 is "Alien", and
    // the three equal titles follow as 0, 2, 4.
    EXPECT_EQ(titleOrder(views, articles), (std::vector<std::size_t>{3, 1, 0, 2, 4}))
        << "equal titles keep the order given";
    // These views point into titles, so titles must stay unchanged until the last comparison.
    std::vector<std::string_view> shuffled(titles.rbegin(), titles.rend());
    std::vector<std::string> ordered;
    // Each position is turned back into its title to compare with the order titleBefore gave.
    for (const std::size_t i : titleOrder(shuffled, articles)) ordered.emplace_back(shuffled[i]);
    EXPECT_EQ(ordered, expected);
}

}  // namespace
}  // namespace korvanel::finding
