/*
 * Duplicate titles: entries whose titles are the same once case, accents, a
 * leading article, punctuation and blanks are set aside ("The Thing",
 * "Thing" and "THE THING!" are one title).
 *
 * Rules kept here:
 *  - a title's key is its folded form without its leading article, keeping
 *    only letters and digits (ASCII ones, and every character beyond ASCII
 *    but the code page's punctuation: ¿ ¡ « » · ∙ and the no-break space);
 *  - a title whose key is empty (blank, or punctuation only) is no one's
 *    duplicate;
 *  - a group holds two or more entries, in the order given; the groups come
 *    in the order of their first entries.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "finding/articles.h"
#include "finding/display.h"
#include "finding/entry.h"

namespace korvanel::finding {

// The key duplicates share.
std::string duplicateKey(std::string_view storedTitle, const Articles& articles);
// The groups of duplicates, as positions in entries.
std::vector<std::vector<std::size_t>> duplicateGroups(const std::vector<Entry>& entries,
                                                      const Articles& articles);
// The groups as the command prints them: each group's entry lines, a blank line
// between groups; "No duplicate titles." when there are none.
std::string duplicatesText(const std::vector<Entry>& entries,
                           const std::vector<std::vector<std::size_t>>& groups, Output output);

}  // namespace korvanel::finding
