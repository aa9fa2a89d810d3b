/*
 * Code page 437, the character set of the stored texts: every byte has a
 * glyph to draw (control bytes included, so none reaches the terminal as a
 * control code), and typed Unicode characters map back to their bytes.
 */
#pragma once

#include <cstddef>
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
// The UTF-8 character at pos, moving pos past it; nullopt (pos moved one
// byte on) for a byte that does not start a well-formed character: a stray
// continuation byte, a cut-off sequence, an overlong form or a surrogate.
std::optional<char32_t> nextUtf8(std::string_view text, std::size_t& pos);

}  // namespace korvanel::cp437
