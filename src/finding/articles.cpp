/*
 * Leading articles and the title order without them (see articles.h).
 */
#include "finding/articles.h"

#include <array>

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

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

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
        if (comma == std::string_view::npos) break;
        setting.remove_prefix(comma + 1);
    }
    return list.words.empty() ? defaultArticles() : list;
}

std::string_view withoutArticle(std::string_view folded, const Articles& articles) {
    for (const std::string& article : articles.words) {
        if (!folded.starts_with(article)) continue;
        std::string_view rest = folded.substr(article.size());
        if (article.back() != '\'') {
            if (!rest.starts_with(' ')) continue;
            rest = rest.substr(rest.find_first_not_of(' ') == std::string_view::npos
                                   ? rest.size()
                                   : rest.find_first_not_of(' '));
        }
        if (!trimmed(rest).empty()) return rest;
    }
    return folded;
}

std::string titleKey(std::string_view storedTitle, const Articles& articles) {
    const std::string folded = foldStored(storedTitle);
    return std::string(withoutArticle(folded, articles));
}

bool titleBefore(std::string_view a, std::string_view b, const Articles& articles) {
    const std::string keyA = titleKey(a, articles);
    const std::string keyB = titleKey(b, articles);
    if (keyA != keyB) return keyA < keyB;
    return a < b;
}

}  // namespace korvanel::finding
