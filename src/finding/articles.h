/*
 * Leading articles, and the title order that sets them aside ("The Abyss"
 * under A, "L'Atalante" under A, "La dolce vita" before "La Haine").
 *
 * Rules kept here:
 *  - the articles are a comma-separated list (KORVANEL_ARTICLES), each
 *    trimmed of blanks and folded as typed text; empty items are dropped;
 *    an empty list gives the default one;
 *  - the default list holds the articles of English, French, German,
 *    Spanish, Italian, Dutch and Portuguese, elided forms included (l', un',
 *    't), but not the words that begin English titles as often as they are
 *    articles: "I" (Italian), "die" and "den" (German), "as" (Portuguese),
 *    which would file "I Am Legend", "Die Hard", "Den of Thieves" and "As
 *    Good as It Gets" under their second words; a user who wants them names
 *    them in the setting;
 *  - an article ending in an apostrophe is elided: the title goes on straight
 *    after it ("L'Atalante"); any other article must be followed by a blank
 *    ("Thelma" keeps its "The");
 *  - an article is set aside only when something other than blanks follows
 *    it, so a title that is only "The" stays "The";
 *  - matching is on the folded title, so case and accents do not matter;
 *  - the order compares the folded titles without their articles, ties
 *    broken by the stored bytes, then by the order given (a stable sort).
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvanel::finding {

// Folded articles, each as the folded title must begin.
struct Articles {
    std::vector<std::string> words;
};

// The default list, for English, French, German, Spanish, Italian, Dutch and
// Portuguese.
Articles defaultArticles();
// The list a KORVANEL_ARTICLES value gives (UTF-8); the default when empty.
Articles articlesFrom(std::string_view setting);
// A folded title without its leading article and the blanks after it.
std::string_view withoutArticle(std::string_view folded, const Articles& articles);
// The key the title order compares: the folded title without its article.
std::string titleKey(std::string_view storedTitle, const Articles& articles);
// True when title a comes before title b in the order ignoring articles.
bool titleBefore(std::string_view a, std::string_view b, const Articles& articles);
// The positions of stored titles in the order ignoring articles (each key
// folded once).
std::vector<std::size_t> titleOrder(const std::vector<std::string_view>& titles,
                                    const Articles& articles);

}  // namespace korvanel::finding
