/*
 * Code page 437: the glyph of every byte the program stores, and the way
 * back from a typed character to its byte.
 *
 * Byte 0 is a blank, 1 to 31 and 127 are the code page's pictures (never
 * control codes), 32 to 126 are ASCII and 128 to 255 the code page's
 * letters, box pieces and symbols.
 */
#include "console/cp437.h"

#include <array>
#include <unordered_map>

namespace korvanel::cp437 {

namespace {

// Bytes 0 to 31.
constexpr std::array<char32_t, 32> kLow = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0-7  ☺☻♥♦♣♠•
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 8-15 ◘○◙♂♀♪♫☼
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 16-23 ►◄↕‼¶§▬↨
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 24-31 ↑↓→←∟↔▲▼
};

// Bytes 128 to 255.
constexpr std::array<char32_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128-135 Çüéâäàåç
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 136-143 êëèïîìÄÅ
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144-151 ÉæÆôöòûù
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 152-159 ÿÖÜ¢£¥₧ƒ
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160-167 áíóúñÑªº
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 168-175 ¿⌐¬½¼¡«»
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176-183 ░▒▓│┤╡╢╖
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 184-191 ╕╣║╗╝╜╛┐
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192-199 └┴┬├─┼╞╟
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 200-207 ╚╔╩╦╠═╬╧
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208-215 ╨╤╥╙╘╒╓╫
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 216-223 ╪┘┌█▄▌▐▀
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224-231 αßΓπΣσµτ
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 232-239 ΦΘΩδ∞φε∩
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240-247 ≡±≥≤⌠⌡÷≈
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 248-255 °∙·√ⁿ²■ 
};

// Characters that look the same as a code page glyph and are often typed for it.
constexpr std::array<std::pair<char32_t, unsigned char>, 5> kAliases = {{
    {0x03B2, 225},  // Greek beta for the sharp s
    {0x03BC, 230},  // Greek mu for the micro sign
    {0x2126, 234},  // the ohm sign for omega
    {0x2211, 228},  // the n-ary sum for sigma
    {0x2205, 237},  // the empty set for phi
}};

const std::unordered_map<char32_t, unsigned char>& reverseMap() {
    static const std::unordered_map<char32_t, unsigned char> map = [] {
        std::unordered_map<char32_t, unsigned char> m;
        for (int b = 1; b < 32; ++b) m.emplace(kLow[static_cast<std::size_t>(b)], b);
        m.emplace(0x2302, 127);
        for (int b = 128; b < 256; ++b) m.emplace(kHigh[static_cast<std::size_t>(b - 128)], b);
        for (const auto& [cp, b] : kAliases) m.emplace(cp, b);
        return m;
    }();
    return map;
}

}  // namespace

char32_t toUnicode(unsigned char byte) {
    if (byte < 32) return kLow[byte];
    if (byte == 127) return 0x2302;
    if (byte > 127) return kHigh[byte - 128u];
    return byte;
}

std::optional<unsigned char> fromUnicode(char32_t cp) {
    if (cp < 128) return static_cast<unsigned char>(cp);
    const auto& map = reverseMap();
    const auto it = map.find(cp);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

std::string utf8(char32_t cp) {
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

std::string glyphText(std::string_view bytes) {
    std::string out;
    for (char c : bytes) out += utf8(toUnicode(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace korvanel::cp437
