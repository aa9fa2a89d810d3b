/*
 * The code page 437 table: known glyphs, the way back from every glyph to
 * its byte, and glyphs one column wide so a row stays 80 columns.
 */
#include "console/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <set>
#include <string>

namespace korvanel {
namespace {

TEST(CodePage437, KnownGlyphs) {
    // Bytes below 32 have glyphs of their own here instead of acting as control codes: 10 is a
    // drawn sign, not a line feed.
    const std::vector<std::pair<int, char32_t>> table = {
        {0, U' '},   {1, U'☺'},   {3, U'♥'},   {7, U'•'},   {10, U'◙'},  {13, U'♪'},
        {27, U'←'},  {31, U'▼'},  {32, U' '},  {65, U'A'},  {126, U'~'}, {127, U'⌂'},
        {128, U'Ç'}, {130, U'é'}, {155, U'¢'}, {158, U'₧'}, {176, U'░'}, {179, U'│'},
        {196, U'─'}, {201, U'╔'}, {219, U'█'}, {224, U'α'}, {225, U'ß'}, {227, U'π'},
        {230, U'µ'}, {236, U'∞'}, {249, U'∙'}, {250, U'·'}, {254, U'■'}, {255, U'\u00A0'},
    };
    for (const auto& [byte, glyph] : table)
        EXPECT_EQ(cp437::toUnicode(static_cast<unsigned char>(byte)), glyph) << byte;
}

TEST(CodePage437, EveryGlyphLeadsBackToItsByte) {
    std::set<char32_t> seen;
    // Byte 0 is left out because it draws a space, as byte 32 does; the glyph would repeat, and it
    // can lead back to only one of them.
    for (int b = 1; b < 256; ++b) {
        const char32_t glyph = cp437::toUnicode(static_cast<unsigned char>(b));
        EXPECT_TRUE(seen.insert(glyph).second) << "glyph of byte " << b << " repeated";
        EXPECT_EQ(cp437::fromUnicode(glyph), std::optional<unsigned char>(b)) << b;
        // Code points under 0xA0 include the control codes 0 to 31 and 127 to 159, which a
        // terminal would obey instead of drawing.
        if (b < 32 || b >= 127) {
            EXPECT_GE(glyph, 0xA0u) << "byte " << b << " is drawn raw";
        }
    }
    // The way back accepts more than the table's own glyphs: β gives 225, the byte that draws ß. A
    // character without such a match gives no byte.
    EXPECT_EQ(cp437::fromUnicode(U'β'), std::optional<unsigned char>(225));
    EXPECT_EQ(cp437::fromUnicode(U'€'), std::nullopt);
    EXPECT_EQ(cp437::fromUnicode(U'ſ'), std::nullopt);
}

TEST(CodePage437, GlyphsAreOneColumnWide) {
    // Copied into a string because a later setlocale call may overwrite the text it returned.
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
    for (int b = 0; b < 256; ++b) {
        const char32_t glyph = cp437::toUnicode(static_cast<unsigned char>(b));
        // wcwidth answers by the current LC_CTYPE and gives -1 for what that locale cannot print,
        // hence the switch to UTF-8.
        EXPECT_EQ(wcwidth(static_cast<wchar_t>(glyph)), 1) << b;
    }
    // The locale belongs to the whole process, so later tests would otherwise run under this one.
    std::setlocale(LC_CTYPE, previous.c_str());
}

TEST(CodePage437, GlyphTextOfAnEscapeSequence) {
    EXPECT_EQ(cp437::glyphText("\x1b[2J"), "←[2J");
    // \x82 is byte 130, é, and \xdb is byte 219, the full block.
    EXPECT_EQ(cp437::glyphText("caf\x82 \xdb"), "café █");
    EXPECT_EQ(cp437::utf8(U'\u00A0'), "\xc2\xa0");
    // utf8 also encodes code points outside the table, here one that needs four bytes.
    EXPECT_EQ(cp437::utf8(U'😀'), "\xf0\x9f\x98\x80");
}

}  // namespace
}  // namespace korvanel
