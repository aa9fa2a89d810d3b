/*
 * The decoders (see encodings.h). Each maps one byte (or one UTF-16 unit)
 * to one Unicode character; the UTF-8 written is always well formed.
 */
#include "console/encodings.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>

#include "console/cp437.h"

namespace korvanel::encodings {

namespace {

// Windows-1252's bytes 0x80 to 0x9F; 0 where the byte has no character.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98-9F
};

struct Name {
    std::string_view name;
    Encoding encoding;
};

// The names are kept in lower case because sameName folds only the name it is asked about; an
// entry with a capital letter would never match.
constexpr std::array<Name, 12> kNames = {{
    {"utf-8", Encoding::Utf8},
    {"utf8", Encoding::Utf8},
    {"windows-1252", Encoding::Windows1252},
    {"cp1252", Encoding::Windows1252},
    {"iso-8859-1", Encoding::Latin1},
    {"iso8859-1", Encoding::Latin1},
    {"latin1", Encoding::Latin1},
    {"latin-1", Encoding::Latin1},
    {"cp437", Encoding::Cp437},
    {"ibm437", Encoding::Cp437},
    {"437", Encoding::Cp437},
    {"windows1252", Encoding::Windows1252},
}};

// Compares without regard to case, folding a alone, so b must already be lower case. The casts to
// unsigned char matter: std::tolower is undefined for a negative char other than EOF.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != static_cast<unsigned char>(b[i]))
            return false;
    }
    return true;
}

Failure undecodable(std::string_view what, int line) {
    return Failure::because("line " + std::to_string(line) + ": " + std::string(what));
}

// UTF-16 after its byte-order mark, big-endian or little-endian.
Result<std::string> fromUtf16(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    int line = 1;
    // Reads two bytes without a range check, so callers first make sure that at + 1 is inside the
    // text. The bytes 20 AC give 0x20AC when big-endian and 0xAC20 when little-endian.
    const auto unit = [&](std::size_t at) {
        const auto hi = static_cast<unsigned char>(bytes[at + (bigEndian ? 0 : 1)]);
        const auto lo = static_cast<unsigned char>(bytes[at + (bigEndian ? 1 : 0)]);
        return static_cast<char32_t>(hi << 8 | lo);
    };
    for (std::size_t at = 0; at < bytes.size(); at += 2) {
        if (at + 1 >= bytes.size()) return undecodable("the UTF-16 text is cut off", line);
        char32_t cp = unit(at);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A surrogate pair takes four bytes, so the last of them, at + 3, must exist before
            // the second unit is read.
            if (at + 3 >= bytes.size()) return undecodable("the UTF-16 text is cut off", line);
            const char32_t low = unit(at + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return undecodable("a UTF-16 surrogate stands alone", line);
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            // Steps over the low half, which would otherwise be met on the next round and refused
            // as standing alone.
            at += 2;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return undecodable("a UTF-16 surrogate stands alone", line);
        }
        if (cp == '\n') ++line;
        out += cp437::utf8(cp);
    }
    return out;
}

}  // namespace

std::optional<Encoding> byName(std::string_view name) {
    for (const Name& n : kNames) {
        if (sameName(name, n.name)) return n.encoding;
    }
    return std::nullopt;
}

std::string_view knownNames() {
    return "utf-8, windows-1252, iso-8859-1, cp437";
}

std::string_view nameOf(Encoding encoding) {
    switch (encoding) {
        case Encoding::Utf8:
            return "utf-8";
        case Encoding::Windows1252:
            return "windows-1252";
        case Encoding::Latin1:
            return "iso-8859-1";
        case Encoding::Cp437:
            return "cp437";
    }
    return "utf-8";
}

Result<std::string> toUtf8(std::string_view bytes, Encoding encoding) {
    // The marks are looked for before the encoding is considered, as the UTF-8 case below returns
    // at once.
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF')
        return fromUtf16(bytes.substr(2), true);
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
        return fromUtf16(bytes.substr(2), false);
    if (encoding == Encoding::Utf8) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    int line = 1;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // This value stands for all of Latin-1 and for Windows-1252 from 0xA0 up, where byte and
        // code point are equal: 0xE9 is U+00E9.
        char32_t cp = b;
        if (b == '\n') ++line;
        // Bytes below 0x80 stay ASCII in code page 437 too; cp437::toUnicode would turn a line
        // feed (10) into the picture U+25D9 and the line breaks would be lost.
        if (b >= 0x80) {
            if (encoding == Encoding::Cp437) {
                cp = cp437::toUnicode(b);
            } else if (encoding == Encoding::Windows1252 && b < 0xA0) {
                cp = kWindows1252High[b - 0x80];
                // Zero marks a gap in the table, as for 0x81, and cannot be mistaken for a decoded
                // NUL, since only bytes from 0x80 to 0x9F get here.
                if (cp == 0) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "0x%02X", b);
                    return undecodable(
                        std::string("byte ") + hex + " is not a character in windows-1252", line);
                }
            }
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else {
            out += cp437::utf8(cp);
        }
    }
    return out;
}

}  // namespace korvanel::encodings
