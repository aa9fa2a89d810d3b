// The encodings a CSV file may come in, and the plain forms of typographic
// characters.
#include "console/encodings.h"

#include <gtest/gtest.h>

#include <string>

#include "console/cp437.h"
#include "console/typography.h"

namespace korvanel {
namespace {

using encodings::Encoding;

// A name must match whole: "utf-88" begins with a known name and still gives nothing, as do an
// unknown name and the empty one. Each encoding is tried under two spellings, with the case varied
// among them.
TEST(Encodings, NamesAreReadWhateverTheirCase) {
    struct Case {
        const char* name;
        std::optional<Encoding> encoding;
    };
    const Case cases[] = {
        {"utf-8", Encoding::Utf8},
        {"UTF8", Encoding::Utf8},
        {"windows-1252", Encoding::Windows1252},
        {"CP1252", Encoding::Windows1252},
        {"iso-8859-1", Encoding::Latin1},
        {"Latin1", Encoding::Latin1},
        {"cp437", Encoding::Cp437},
        {"IBM437", Encoding::Cp437},
        {"ebcdic", std::nullopt},
        {"", std::nullopt},
        {"utf-88", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(encodings::byName(c.name), c.encoding) << c.name;
}

// The same byte is tried under different encodings, since that is where a mix-up shows: 0x92 is a
// closing quote in Windows-1252 but the control character U+0092 in Latin-1. In code page 437, é
// is 0x82 where the other two have 0xE9. ASCII and its line ends pass through unchanged.
TEST(Encodings, EachSingleByteEncodingGivesItsCharacters) {
    struct Case {
        Encoding encoding;
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {Encoding::Windows1252, "Am\xE9lie", "Amélie"},
        {Encoding::Windows1252, "Star Wars\x92 Hope \x96 \x85", "Star Wars’ Hope – …"},
        {Encoding::Windows1252, "\x80 \x9F", "€ Ÿ"},
        {Encoding::Latin1, "Am\xE9lie \x92", "Amélie \u0092"},
        {Encoding::Latin1, "\xFF\xA0", "ÿ\u00A0"},
        {Encoding::Cp437, "Am\x82lie \xE1", "Amélie ß"},
        {Encoding::Utf8, "Amélie", "Amélie"},
        {Encoding::Windows1252, "plain,ascii\r\n", "plain,ascii\r\n"},
    };
    for (const Case& c : cases) {
        const Result<std::string> text = encodings::toUtf8(c.bytes, c.encoding);
        ASSERT_TRUE(text.ok()) << c.bytes;
        EXPECT_EQ(*text, c.utf8);
    }
}

TEST(Encodings, ABytelessWindows1252CharacterIsRefusedWithItsLine) {
    for (const char b : {'\x81', '\x8D', '\x8F', '\x90', '\x9D'}) {
        const Result<std::string> text =
            encodings::toUtf8(std::string("a\nb\n") + b, Encoding::Windows1252);
        ASSERT_FALSE(text.ok());
        EXPECT_NE(text.message().find("line 3"), std::string::npos) << text.message();
    }
}

TEST(Encodings, Utf16IsRecognisedByItsMarkInEitherOrder) {
    // The length is passed because the text holds zero bytes, at which a plain C string would end.
    // The literal is split after the mark because A is a hex digit and would join the escape
    // before it. The last four bytes are the surrogates D83D and DE00: 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600.
    const std::string little(
        "\xFF\xFE"
        "A\0\xE9\0\n\0=\xD8\x00\xDE",
        12);  // "Aé\n" + U+1F600
    const std::string big("\xFE\xFF\0A\0\xE9\0\n\xD8=\xDE\x00", 12);
    for (const std::string& bytes : {little, big}) {
        // The mark outranks the encoding asked for: the call names Windows-1252, yet the bytes are
        // read as UTF-16.
        const Result<std::string> text = encodings::toUtf8(bytes, Encoding::Windows1252);
        ASSERT_TRUE(text.ok());
        EXPECT_EQ(*text, "Aé\n\U0001F600");
    }
    // Three bytes leave half a UTF-16 unit after the mark, which is refused.
    EXPECT_FALSE(encodings::toUtf8(std::string("\xFF\xFE"
                                               "A",
                                               3),
                                   Encoding::Utf8)
                     .ok());
    // DC00 is a low surrogate with no high one before it, so it stands for no character.
    EXPECT_FALSE(encodings::toUtf8(std::string("\xFF\xFE\x00\xDC", 4), Encoding::Utf8).ok());
}

TEST(Typography, TypographicCharactersTakeTheirPlainForm) {
    struct Case {
        char32_t cp;
        const char* plain;
    };
    const Case cases[] = {
        {U'’', "'"},  {U'‘', "'"},   {U'‚', "'"},   {U'′', "'"},   {U'“', "\""},
        {U'”', "\""}, {U'„', "\""},  {U'″', "\""},  {U'–', "-"},   {U'—', "-"},
        {U'−', "-"},  {U'…', "..."}, {0x2009, " "}, {0x202F, " "}, {0x3000, " "},
    };
    for (const Case& c : cases) {
        const std::optional<std::string_view> plain = typography::plainForm(c.cp);
        ASSERT_TRUE(plain.has_value()) << static_cast<unsigned>(c.cp);
        EXPECT_EQ(*plain, c.plain);
    }
    EXPECT_FALSE(typography::plainForm(U'A'));
    EXPECT_FALSE(typography::plainForm(U'é'));
    EXPECT_FALSE(typography::plainForm(U'\U0001F600'));
}

// A character the code page holds is stored as itself, never as a plain
// form, so a catalogue's titles come back from their export unchanged.
TEST(Typography, NoCharacterOfTheCodePageHasAPlainForm) {
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int b = 0; b < 256; ++b) {
        const char32_t cp = cp437::toUnicode(static_cast<unsigned char>(b));
        EXPECT_FALSE(typography::plainForm(cp)) << b;
    }
}

}  // namespace
}  // namespace korvanel
