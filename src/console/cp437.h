/*
 * Code page 437, the character set of the stored texts: every byte has a
 * glyph to draw (control bytes included, so none reaches the terminal as a
 * control code), and typed Unicode characters map back to their bytes.
 */
#pragma once

#include <optional>

namespace korvanel::cp437 {

// The Unicode character drawn for a byte.
char32_t toUnicode(unsigned char byte);
// The byte whose glyph is cp (ASCII as itself); nullopt when the code page
// has no such character.
std::optional<unsigned char> fromUnicode(char32_t cp);

}  // namespace korvanel::cp437
