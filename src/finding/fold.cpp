/*
 * Folding text for matching (see fold.h): a table for the code page's 256
 * bytes, built once from the character folds, and the character folds
 * themselves for Latin-1, Latin Extended-A and Greek.
 *
 * The byte table is the one process-wide variable: built on first use from
 * the fixed tables below, it never changes after.
 */
#include "finding/fold.h"

#include <array>
#include <optional>
#include <string_view>

#include "console/cp437.h"
#include "console/typography.h"

namespace korvanel::finding {

namespace {

// Base letters of U+00C0 to U+00FF; '*' marks a character folded otherwise.
constexpr std::string_view kLatin1 =
    "aaaaaa*ceeeeiiii"   // C0-CF
    "dnooooo*ouuuuy**"   // D0-DF
    "aaaaaa*ceeeeiiii"   // E0-EF
    "dnooooo*ouuuuy*y";  // F0-FF

// Base letters of U+0100 to U+017F; '*' marks a ligature.
constexpr std::string_view kLatinExtendedA =
    "aaaaaaccccccccdd"   // 0100-010F
    "ddeeeeeeeeeegggg"   // 0110-011F
    "gggghhhhiiiiiiii"   // 0120-012F
    "ii**jjkkqlllllll"   // 0130-013F (kra as q)
    "lllnnnnnnnnnoooo"   // 0140-014F
    "oo**rrrrrrssssss"   // 0150-015F
    "ssttttttuuuuuuuu"   // 0160-016F
    "uuuuwwyyyzzzzzzs";  // 0170-017F
static_assert(kLatin1.size() == 64 && kLatinExtendedA.size() == 128);

// Accented Greek, U+0386 to U+03CE, to its base small letter (0: none).
char32_t greekBase(char32_t cp) {
    switch (cp) {
        case 0x0386:
        case 0x03AC:
            return 0x03B1;  // alpha
        case 0x0388:
        case 0x03AD:
            return 0x03B5;  // epsilon
        case 0x0389:
        case 0x03AE:
            return 0x03B7;  // eta
        case 0x038A:
        case 0x03AF:
        case 0x0390:
        case 0x03AA:
        case 0x03CA:
            return 0x03B9;  // iota
        case 0x038C:
        case 0x03CC:
            return 0x03BF;  // omicron
        case 0x038E:
        case 0x03CD:
        case 0x03B0:
        case 0x03AB:
        case 0x03CB:
            return 0x03C5;  // upsilon
        case 0x038F:
        case 0x03CE:
            return 0x03C9;  // omega
        case 0x03C2:
            return 0x03C3;  // final sigma
        default:
            return 0;
    }
}

// The fold of a character that is not plain ASCII and not a letter of the
// tables: the Greek, the odd letters and the characters that stay.
void foldOther(char32_t cp, std::string& out) {
    if (cp >= 0x0300 && cp <= 0x036F) return;  // combining marks
    if (cp >= 0x0391 && cp <= 0x03A9 && cp != 0x03A2) {
        out += cp437::utf8(cp + 0x20);
        return;
    }
    if (const char32_t base = greekBase(cp); base != 0) {
        out += cp437::utf8(base);
        return;
    }
    switch (cp) {
        case 0x00A0:
            out += ' ';
            return;
        case 0x00AA:
            out += 'a';
            return;
        case 0x00BA:
            out += 'o';
            return;
        case 0x00B5:
            out += cp437::utf8(0x03BC);
            return;  // micro sign: mu
        case 0x0192:
            out += 'f';
            return;
        case 0x207F:
            out += 'n';
            return;
        case 0x1E9E:
            out += "ss";
            return;
        default:
            out += cp437::utf8(cp);
            return;
    }
}

const std::array<std::string, 256>& byteFolds() {
    static const std::array<std::string, 256> table = [] {
        std::array<std::string, 256> t;
        for (int b = 0; b < 256; ++b)
            foldCharacter(cp437::toUnicode(static_cast<unsigned char>(b)),
                          t[static_cast<std::size_t>(b)]);
        return t;
    }();
    return table;
}

}  // namespace

void foldCharacter(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp);
        return;
    }
    if (cp >= 0xC0 && cp <= 0xFF) {
        const char base = kLatin1[cp - 0xC0];
        if (base != '*') {
            out += base;
            return;
        }
        switch (cp) {
            case 0xC6:
            case 0xE6:
                out += "ae";
                return;
            case 0xDE:
            case 0xFE:
                out += "th";
                return;
            case 0xDF:
                out += "ss";
                return;
            default:
                break;  // the multiplication and division signs
        }
    } else if (cp >= 0x100 && cp <= 0x17F) {
        const char base = kLatinExtendedA[cp - 0x100];
        if (base != '*') {
            out += base;
            return;
        }
        out += cp <= 0x133 ? "ij" : "oe";
        return;
    }
    foldOther(cp, out);
}

std::string foldStored(std::string_view bytes) {
    const auto& folds = byteFolds();
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) out += folds[static_cast<unsigned char>(c)];
    return out;
}

std::string foldTyped(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t cp = cp437::nextUtf8(utf8, pos).value_or(0xFFFD);
        if (const std::optional<std::string_view> plain = typography::plainForm(cp)) {
            out += *plain;  // ASCII, folded as the typed title would be stored
        } else {
            foldCharacter(cp, out);
        }
    }
    return out;
}

}  // namespace korvanel::finding
