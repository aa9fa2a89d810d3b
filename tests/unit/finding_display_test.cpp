/*
 * An entry's line for search and list: the fields in their columns, the
 * title in UTF-8 or the locale's character set, control bytes escaped.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "finding/display.h"

namespace korvanel::finding {
namespace {

// Sets LC_CTYPE for the test's length.
struct CharacterSet {
    // A null locale only asks for the current name. It is copied because the next setlocale call
    // may overwrite the buffer returned here.
    explicit CharacterSet(const char* locale) : saved(std::setlocale(LC_CTYPE, nullptr)) {
        // setlocale returns null and changes nothing when the locale is not installed, so a test
        // looks at ok first.
        ok = std::setlocale(LC_CTYPE, locale) != nullptr;
    }
    ~CharacterSet() { std::setlocale(LC_CTYPE, saved.c_str()); }
    std::string saved;
    bool ok = false;
};

TEST(EntryLine, FieldsInTheirColumnsAndTheTitleAsTheScreenShowsIt) {
    // A line is cut into volume, code, rating and title: " 12CM1" gives " 12", "CM" and '1', shown
    // as G. Literals are split after a hex escape where the next letter, such as the b of "ber",
    // would be read as one more hex digit.
    const struct {
        std::string line;
        std::string shown;
    } cases[] = {
        {" 12CM1Am\x82lie", "  2   12  CM   G    Am\xC3\xA9lie"},
        {"101TH3Der Himmel \x81"
         "ber Berlin",
         "  2  101  TH  PG13  Der Himmel \xC3\xBC"
         "ber Berlin"},
        {"  7SF9\xE0 \xB0\xDB \xFF",
         "  2    7  SF        \xCE\xB1 \xE2\x96\x91\xE2\x96\x88 \xC2\xA0"},
        {"  7SF5Esc\x1B[2J bell\x07 del\x7F", "  2    7  SF  NC17  Esc\\x1b[2J bell\\x07 del\\x7f"},
        {"  7\x01"
         "B0Tab\there",
         "  2    7  \\x01B   --   Tab\\x09here"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(entryLine(entryFromLine(2, c.line), Output::Utf8), c.shown) << c.line;
}

TEST(EntryLine, ALocaleThatCannotShowALetterGetsAQuestionMark) {
    CharacterSet ascii("C");
    ASSERT_TRUE(ascii.ok);
    EXPECT_EQ(outputForLocale(), Output::Locale);
    // The C locale has no é, so 0x82 becomes '?', while the control byte 0x1B is written out as an
    // escape as in UTF-8.
    EXPECT_EQ(entryLine(entryFromLine(750, " 12CM1Am\x82lie\x1B"), Output::Locale),
              "750   12  CM   G    Am?lie\\x1b");
}

TEST(EntryLine, AUtf8LocaleIsTold) {
    CharacterSet utf8("C.UTF-8");
    if (!utf8.ok) GTEST_SKIP() << "the C.UTF-8 locale is not installed";
    EXPECT_EQ(outputForLocale(), Output::Utf8);
    EXPECT_EQ(shown("Am\x82lie", Output::Locale), "Am\xC3\xA9lie") << "the locale's own encoding";
}

}  // namespace
}  // namespace korvanel::finding
