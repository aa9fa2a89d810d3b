/*
 * Leading articles and the title order without them (see articles.h).
 */
#include "finding/articles.h"

#include <algorithm>
#include <array>

#include "finding/entry.h"
#include "finding/fold.h"

namespace korvanel::finding {

namespace {

constexpr std::array<std::string_view, 43> kDefaultArticles = {
    "the", "a",   "an",                                                 // English
    "le",  "la",  "les", "l'",  "un",  "une",  "des",                   // French
    "der", "das", "des", "dem", "ein", "eine", "einen",                 // German
    "el",  "la",  "los", "las", "un",  "una",  "unos",  "unas",         // Spanish
    "il",  "lo",  "la",  "gli", "le",  "l'",   "un",    "uno",  "una",  // Italian
    "un'",                                                              //
    "de",  "het", "een", "'t",                                          // Dutch
    "o",   "os",  "um",  "uma",                                         // Portuguese
};

// Takes an article that is already folded. Empty ones must stay out because withoutArticle calls
// back() on each word; the search drops repeats, such as "la", "un" and "des", which several
// languages in the default table share.
void addArticle(Articles& list, std::string folded) {
    if (folded.empty()) return;
    for (const std::string& w : list.words)
        if (w == folded) return;
    list.words.push_back(std::move(folded));
}

}  // namespace

Articles defaultArticles() {
    Articles list;
    for (const std::string_view a : kDefaultArticles) addArticle(list, std::string(a));
    return list;
}

Articles articlesFrom(std::string_view setting) {
    Articles list;
    while (!setting.empty()) {
        const auto comma = setting.find(',');
        addArticle(list, foldTyped(trimmed(setting.substr(0, comma))));
        // Without a comma the item just taken was the last. Going on would remove npos + 1, which
        // wraps to 0, and the loop would never end.
        if (comma == std::string_view::npos) break;
        setting.remove_prefix(comma + 1);
    }
    // A setting of only commas or blanks also ends here with no words and gets the default list.
    return list.words.empty() ? defaultArticles() : list;
}

// Removes at most one article, the first in list order that fits: "the a team" gives "a team". The
// result is a view into folded, so it must not outlive that text.
std::string_view withoutArticle(std::string_view folded, const Articles& articles) {
    for (const std::string& article : articles.words) {
        if (!folded.starts_with(article)) continue;
        std::string_view rest = folded.substr(article.size());
        // For "un'altra" the article "un" fails here, since an apostrophe follows it, and the
        // later "un'" matches and leaves "altra".
        if (article.back() != '\'' && !rest.starts_with(' ')) continue;
        // When only blanks follow, the search gives npos; the min turns that into the whole
        // length, so rest becomes empty and the title keeps its article.
        rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
        if (!rest.empty()) return rest;
    }
    return folded;
}

std::string titleKey(std::string_view storedTitle, const Articles& articles) {
    const std::string folded = foldStored(storedTitle);
    // Copied into a string because the view points into the local folded text.
    return std::string(withoutArticle(folded, articles));
}

namespace {

// The order of two titles by their keys, ties by their bytes.
bool before(std::string_view keyA, std::string_view a, std::string_view keyB, std::string_view b) {
    if (keyA != keyB) return keyA < keyB;
    return a < b;
}

}  // namespace

// Folds both titles on each call; titleOrder folds each title once for a whole list.
bool titleBefore(std::string_view a, std::string_view b, const Articles& articles) {
    return before(titleKey(a, articles), a, titleKey(b, articles), b);
}

std::vector<std::size_t> titleOrder(const std::vector<std::string_view>& titles,
                                    const Articles& articles) {
    std::vector<std::string> keys;
    keys.reserve(titles.size());
    for (const std::string_view t : titles) keys.push_back(titleKey(t, articles));
    std::vector<std::size_t> order(titles.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Only the positions move, so keys and titles stay matched by index throughout the sort.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        return before(keys[x], titles[x], keys[y], titles[y]);
    });
    return order;
}

}  // namespace korvanel::finding
