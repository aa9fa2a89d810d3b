/*
 * Stored bytes as the UTF-8 text of their code page 437 glyphs: what a
 * terminal shows for them, for tests to compare screens with.
 */
#pragma once

#include <string>
#include <string_view>

#include "console/cp437.h"

namespace korvanel::testing {

// One character as UTF-8.
inline std::string utf8(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// Bytes as the UTF-8 text of their glyphs.
inline std::string glyphText(std::string_view bytes) {
    std::string out;
    for (char c : bytes) out += utf8(cp437::toUnicode(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace korvanel::testing
