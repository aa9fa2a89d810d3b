/*
 * The plain forms of typographic characters: the characters word processors
 * and spreadsheets put in by themselves (curly quotes, dashes, the ellipsis,
 * no-break and other spaces) that the code page lacks, each with the ASCII
 * text that stands for it. One table, used wherever text comes in (the
 * import and what is typed at the add and the edit), so that a title keeps
 * its meaning instead of being refused or losing a character.
 */
#pragma once

#include <optional>
#include <string_view>

namespace korvanel::typography {

// The ASCII text that stands for cp ("'" for a right single quotation mark,
// "..." for an ellipsis); nullopt when cp has no plain form here.
std::optional<std::string_view> plainForm(char32_t cp);

}  // namespace korvanel::typography
