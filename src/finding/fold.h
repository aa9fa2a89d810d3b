/*
 * Folding text for matching: case and accents set aside, so that "AMÉ" finds
 * "Amélie" and "ÜBER" finds "Der Himmel über Berlin".
 *
 * Rules kept here:
 *  - a stored title is code page 437 bytes; each byte folds by the character
 *    the screen draws for it, so a title folds as it is seen;
 *  - a letter with a diacritic folds to its base letter, lower case (é, É,
 *    è, ê, ë: e; ñ: n; ç: c; ƒ: f); the ligatures and the sharp s spell out
 *    (æ, Æ: ae; œ: oe; ß: ss; þ: th); ª and º fold to a and o, ⁿ to n;
 *  - Greek capitals fold to their small letters, the final sigma and the
 *    micro sign to σ and μ, accented Greek to its base letter;
 *  - typed text is UTF-8: each character folds the same way, Latin letters
 *    with diacritics outside the code page too (ł, ő, š, ž ...), combining
 *    marks are dropped (a decomposed é is e), the typographic characters the
 *    code page lacks are their plain forms (’ is ', – is -), as a typed
 *    title stores them, and a byte that does not form a character folds to
 *    U+FFFD, which no title holds;
 *  - the no-break space folds to a blank; every other character is itself;
 *  - the folded text is UTF-8.
 */
#pragma once

#include <string>
#include <string_view>

namespace korvanel::finding {

// Appends the folded form of one character.
void foldCharacter(char32_t cp, std::string& out);
// A stored title's code page bytes, folded.
std::string foldStored(std::string_view bytes);
// Text the user typed (UTF-8), folded.
std::string foldTyped(std::string_view utf8);

}  // namespace korvanel::finding
