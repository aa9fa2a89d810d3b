/*
 * Folding for the finding commands: every letter of the code page against
 * the C library's transliteration (an independent account of each letter's
 * base), typed text folding as stored text does, and the characters beyond
 * the code page a user may type.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <cctype>
#include <clocale>
#include <cwctype>
#include <optional>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "finding/fold.h"

namespace korvanel::finding {
namespace {

// Sets LC_CTYPE to C.UTF-8 for the test's length.
struct Utf8CharacterClasses {
    Utf8CharacterClasses() : saved(std::setlocale(LC_CTYPE, nullptr)) {
        ok = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    }
    ~Utf8CharacterClasses() { std::setlocale(LC_CTYPE, saved.c_str()); }
    std::string saved;
    bool ok = false;
};

// The C library's ASCII transliteration of a character, lower case; nullopt
// when it has none (it gives '?'). Apostrophes are left out.
std::optional<std::string> transliterated(char32_t cp) {
    std::string in = cp437::utf8(cp);
    iconv_t cd = iconv_open("ASCII//TRANSLIT", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    char out[16] = {};
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char* outPtr = out;
    std::size_t outLeft = sizeof out - 1;
    const std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    std::string text;
    for (const char c : std::string_view(out))
        if (c != '\'') text += c;  // the apostrophe of ŉ
    if (done == static_cast<std::size_t>(-1) || text.empty()) return std::nullopt;
    for (char& c : text) {
        if (!(std::isalpha(static_cast<unsigned char>(c)))) return std::nullopt;
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string byteText(int b) {
    return std::string(1, static_cast<char>(b));
}

TEST(Folding, EveryCodePageLetterFoldsToItsBaseInLowerCase) {
    Utf8CharacterClasses utf8;
    if (!utf8.ok) GTEST_SKIP() << "the C.UTF-8 locale is not installed";
    int letters = 0;
    int withBase = 0;
    for (int b = 0; b < 256; ++b) {
        const char32_t glyph = cp437::toUnicode(static_cast<unsigned char>(b));
        const std::string folded = foldStored(byteText(b));
        SCOPED_TRACE("byte " + std::to_string(b) + " " + cp437::utf8(glyph));
        if (!std::iswalpha(static_cast<wint_t>(glyph))) {
            if (glyph != 0xA0) {
                EXPECT_EQ(folded, cp437::utf8(glyph)) << "a non-letter is itself";
            }
            continue;
        }
        ++letters;
        const std::optional<std::string> base = transliterated(glyph);
        if (base && glyph != U'µ') {
            ++withBase;
            EXPECT_EQ(folded, *base);
        } else {
            // Greek, and the micro sign, which folds as the Greek mu it is
            // typed for: the small letter.
            const char32_t small = glyph == U'µ' ? U'μ' : std::towlower(glyph);
            EXPECT_EQ(folded, cp437::utf8(small));
        }
    }
    EXPECT_EQ(letters, 52 + 51) << "the ASCII letters and the code page's own";
    EXPECT_GT(withBase, 52 + 35);
}

TEST(Folding, TypedTextFoldsAsTheStoredByteItStandsFor) {
    for (int b = 1; b < 256; ++b) {
        const char32_t glyph = cp437::toUnicode(static_cast<unsigned char>(b));
        EXPECT_EQ(foldTyped(cp437::utf8(glyph)), foldStored(byteText(b))) << b;
    }
}

TEST(Folding, LatinLettersBeyondTheCodePageFoldToTheirBase) {
    Utf8CharacterClasses utf8;
    if (!utf8.ok) GTEST_SKIP() << "the C.UTF-8 locale is not installed";
    for (char32_t cp = 0xC0; cp <= 0x17F; ++cp) {
        if (!std::iswalpha(static_cast<wint_t>(cp))) continue;
        const std::optional<std::string> base = transliterated(cp);
        SCOPED_TRACE(cp437::utf8(cp));
        ASSERT_TRUE(base.has_value());
        EXPECT_EQ(foldTyped(cp437::utf8(cp)), *base);
    }
}

TEST(Folding, Examples) {
    const struct {
        std::string typed;
        std::string folded;
    } cases[] = {
        {"ÜBER", "uber"},
        {"AMÉ", "ame"},
        {"Varðeldur", "vardeldur"},
        {"Łódź", "lodz"},
        {"Straße", "strasse"},
        {"STRASSE", "strasse"},
        {"ẞ", "ss"},
        {"Œuvre", "oeuvre"},
        {"e\xCC\x81t\xC3\xA9", "ete"},  // a decomposed é, then a composed one
        {"ΣΟΦΊΑ", "σοφια"},
        {"L\u2019Atalante \u2013 1934", "l'atalante - 1934"},
        {"\xFF", "\xEF\xBF\xBD"},  // not UTF-8: matches no title
        {"a\xC2\xA0"
         "b",
         "a b"},  // the no-break space
    };
    for (const auto& c : cases) EXPECT_EQ(foldTyped(c.typed), c.folded) << c.typed;
    EXPECT_EQ(foldStored("Am\x82lie"), "amelie");
    EXPECT_EQ(foldStored("Der Himmel \x81"
                         "ber Berlin"),
              "der himmel uber berlin");
}

}  // namespace
}  // namespace korvanel::finding
