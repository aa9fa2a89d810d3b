/*
 * Code page 437, the character set of the stored texts: every byte has a
 * glyph to draw (control bytes included, so none reaches the terminal as a
 * control code), and typed Unicode characters map back to their bytes.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvanel::cp437 {

// The Unicode character drawn for a byte.
char32_t toUnicode(unsigned char byte);
// The byte whose glyph is cp (ASCII as itself); nullopt when the code page
// has no such character.
std::optional<unsigned char> fromUnicode(char32_t cp);
// One character as UTF-8.
std::string utf8(char32_t cp);
// Bytes as the UTF-8 text of their glyphs.
std::string glyphText(std::string_view bytes);

}  // namespace korvanel::cp437
