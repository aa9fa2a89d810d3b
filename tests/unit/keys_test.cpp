/*
 * The key decoder and the key texts: escape sequences of the common
 * terminals (as their terminfo entries give them), the lone Esc decided by
 * time alone, sequences split across
 * reads, UTF-8 typed characters turned into code page 437 bytes.
 */
#include "console/keys.h"

#include <curses.h>
#include <gtest/gtest.h>
#include <term.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace korvanel {
namespace {

std::vector<Key> keys(std::initializer_list<int> codes) {
    std::vector<Key> out;
    for (int c : codes) out.push_back(Key{c});
    return out;
}

KeyDecoder freshDecoder() {
    KeyDecoder d;
    initDecoder(d);
    return d;
}

TEST(KeyText, NamedKeysGiveZeroAndTheirScanCode) {
    const std::vector<std::pair<int, int>> table = {
        {KeyUp, 72},   {KeyDown, 80},   {KeyLeft, 75},     {KeyRight, 77},  {KeyHome, 71},
        {KeyEnd, 79},  {KeyPageUp, 73}, {KeyPageDown, 81}, {KeyInsert, 82}, {KeyDelete, 83},
        {KeyF1, 59},   {KeyF2, 60},     {KeyF3, 61},       {KeyF4, 62},     {KeyF5, 63},
        {KeyF6, 64},   {KeyF7, 65},     {KeyF8, 66},       {KeyF9, 67},     {KeyF10, 68},
        {KeyF11, 133}, {KeyF12, 134},
    };
    for (const auto& [key, scan] : table) {
        const std::string text = keyText(Key{key});
        ASSERT_EQ(text.size(), 2u) << key;
        EXPECT_EQ(text[0], '\0') << key;
        EXPECT_EQ(static_cast<unsigned char>(text[1]), scan) << key;
    }
    const std::string unknown = keyText(Key{KeyUnknown});
    ASSERT_EQ(unknown.size(), 2u);
    EXPECT_EQ(unknown[0], '\0');
}

TEST(KeyText, CharacterKeysAreOneByte) {
    for (int code : {0, 3, 8, 13, 27, 65, 127, 130, 255}) {
        const std::string text = keyText(Key{code});
        ASSERT_EQ(text.size(), 1u) << code;
        EXPECT_EQ(static_cast<unsigned char>(text[0]), code);
    }
}

// The named keys and the terminfo capability of each.
const std::vector<std::pair<const char*, int>> kKeyCapabilities = {
    {"kcuu1", KeyUp},     {"kcud1", KeyDown},   {"kcub1", KeyLeft}, {"kcuf1", KeyRight},
    {"khome", KeyHome},   {"kend", KeyEnd},     {"kpp", KeyPageUp}, {"knp", KeyPageDown},
    {"kich1", KeyInsert}, {"kdch1", KeyDelete}, {"kf1", KeyF1},     {"kf2", KeyF2},
    {"kf3", KeyF3},       {"kf4", KeyF4},       {"kf5", KeyF5},     {"kf6", KeyF6},
    {"kf7", KeyF7},       {"kf8", KeyF8},       {"kf9", KeyF9},     {"kf10", KeyF10},
    {"kf11", KeyF11},     {"kf12", KeyF12},
};

// Every key string the terminfo database gives the common terminals, decoded
// by the built-in table alone (as when the terminal's own entry lacks them):
// the expectations come from the database, not from the decoder's table.
TEST(KeyDecoder, TheKeysOfTheCommonTerminalsWithoutTheirTerminfo) {
    // (vt100 is left out: its entry names its keypad keys F5 to F10, which
    // other terminals send for keypad digits; only its own entry may map them.)
    const char* const terminals[] = {"xterm",  "xterm-256color", "vt220", "linux",
                                     "screen", "tmux",           "rxvt",  "rxvt-unicode",
                                     "putty",  "konsole",        "gnome", "st-256color"};
    int checked = 0;
    for (const char* name : terminals) {
        int error = 0;
        if (setupterm(name, STDOUT_FILENO, &error) != OK) {
            ADD_FAILURE() << "no terminfo entry for " << name;
            continue;
        }
        std::vector<std::pair<std::string, int>> strings;
        for (const auto& [cap, key] : kKeyCapabilities) {
            const char* s = tigetstr(cap);
            if (s != nullptr && s != reinterpret_cast<char*>(-1) && s[0] == '\x1b')
                strings.emplace_back(s, key);
        }
        del_curterm(cur_term);
        for (const auto& [bytes, key] : strings) {
            KeyDecoder d = freshDecoder();
            EXPECT_EQ(feedBytes(d, bytes, 0), keys({key}))
                << name << " sends " << ::testing::PrintToString(bytes);
            EXPECT_TRUE(d.pending.empty()) << name << " " << ::testing::PrintToString(bytes);
            ++checked;
        }
    }
    EXPECT_GT(checked, 200);
}

// Sequences no table lists: modifiers on named keys give the plain key; any
// other complete sequence is one key without a character.
TEST(KeyDecoder, ModifiedAndUnknownSequences) {
    const std::vector<std::pair<std::string, int>> table = {
        {"\x1b[1;5D", KeyLeft},    {"\x1b[1;2H", KeyHome},     {"\x1b[3;5~", KeyDelete},
        {"\x1b[1;2P", KeyF1},      {"\x1b[1;3A", KeyUp},       {"\x1b[6;2~", KeyPageDown},
        {"\x1b[200~", KeyUnknown}, {"\x1b[?1;2c", KeyUnknown}, {"\x1bOx", KeyUnknown},
    };
    for (const auto& [bytes, key] : table) {
        KeyDecoder d = freshDecoder();
        EXPECT_EQ(feedBytes(d, bytes, 0), keys({key})) << bytes.substr(1);
        EXPECT_TRUE(d.pending.empty()) << bytes.substr(1);
    }
}

TEST(KeyDecoder, ControlBytes) {
    KeyDecoder d = freshDecoder();
    EXPECT_EQ(feedBytes(d, std::string("\x7f\x08\r\n\x03\t", 6), 0),
              keys({kKeyBackspace, kKeyBackspace, kKeyEnter, kKeyEnter, kKeyCtrlC, 9}));
    EXPECT_EQ(feedBytes(d, std::string("\0", 1), 0), keys({0}));
}

TEST(KeyDecoder, LoneEscIsDecidedByTimeAlone) {
    KeyDecoder d = freshDecoder();
    d.escTimeoutMs = 25;
    EXPECT_TRUE(feedBytes(d, "\x1b", 1000).empty());
    EXPECT_EQ(msUntilExpiry(d, 1000), 25);
    EXPECT_EQ(msUntilExpiry(d, 1010), 15);
    EXPECT_TRUE(expire(d, 1024).empty());
    EXPECT_EQ(expire(d, 1025), keys({kKeyEsc}));
    EXPECT_EQ(msUntilExpiry(d, 1025), -1);
    EXPECT_TRUE(expire(d, 2000).empty());
}

TEST(KeyDecoder, EscFollowedByWhatCannotContinueASequenceIsEscAtOnce) {
    KeyDecoder d = freshDecoder();
    EXPECT_EQ(feedBytes(d, "\x1b\x1b[A", 0), keys({kKeyEsc, KeyUp}));
    EXPECT_EQ(feedBytes(d,
                        "\x1b"
                        "a",
                        0),
              keys({kKeyEsc, 'a'}));
    EXPECT_EQ(feedBytes(d, "\x1b\r", 0), keys({kKeyEsc, kKeyEnter}));
    // Two Esc presses in one read: the second waits for its own time.
    EXPECT_EQ(feedBytes(d, "\x1b\x1b", 0), keys({kKeyEsc}));
    EXPECT_EQ(expire(d, 25), keys({kKeyEsc}));
}

TEST(KeyDecoder, SequencesSplitAcrossReads) {
    KeyDecoder d = freshDecoder();
    EXPECT_TRUE(feedBytes(d, "\x1b", 0).empty());
    EXPECT_TRUE(feedBytes(d, "[", 5).empty());
    EXPECT_TRUE(feedBytes(d, "3", 10).empty());
    EXPECT_EQ(feedBytes(d, "~x", 15), keys({KeyDelete, 'x'}));
    EXPECT_TRUE(feedBytes(d, "\x1b[1;", 100).empty());
    EXPECT_EQ(feedBytes(d, "5A", 101), keys({KeyUp}));
    // A UTF-8 character split in two.
    EXPECT_TRUE(feedBytes(d, "\xc3", 200).empty());
    EXPECT_EQ(feedBytes(d, "\xa9", 201), keys({130}));
}

TEST(KeyDecoder, AnUnfinishedSequenceThatTimesOutGivesItsBytesAsKeys) {
    KeyDecoder d = freshDecoder();
    EXPECT_TRUE(feedBytes(d, "\x1b[", 0).empty());
    EXPECT_EQ(expire(d, 30), keys({kKeyEsc, '['}));
    // The rest of a sequence arriving after its Esc has expired: the Esc came alone.
    EXPECT_TRUE(feedBytes(d, "\x1bO", 100).empty());
    EXPECT_EQ(expire(d, 500), keys({kKeyEsc, 'O'}));
    EXPECT_EQ(feedBytes(d, "A", 500), keys({'A'}));
    // A UTF-8 lead byte left alone is dropped; what follows stays.
    EXPECT_TRUE(feedBytes(d, "\xe2\x94", 600).empty());
    EXPECT_TRUE(expire(d, 700).empty());
    EXPECT_TRUE(d.pending.empty());
}

// A program busy with the keys of one read feeds the next read late; only
// expire, called once nothing more is waiting, gives a sequence up, and every
// byte that arrives starts its time again.
TEST(KeyDecoder, BytesFedLateStillFinishTheirSequence) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::int64_t>> feeds;
        std::vector<Key> expected;
    };
    const std::vector<Case> cases = {
        {"arrow key split after its bracket",
         {{"aa\x1b[", 0}, {"DX", 100}},
         keys({'a', 'a', KeyLeft, 'X'})},
        {"arrow key split after its Esc", {{"a\x1b", 0}, {"[D", 400}}, keys({'a', KeyLeft})},
        {"accented letter split in two", {{"a\xc3", 0}, {"\xa9", 100}}, keys({'a', 130})},
        {"three-byte character split twice",
         {{"\xe2", 0}, {"\x96", 50}, {"\x91", 200}},
         keys({176})},
    };
    for (const Case& c : cases) {
        KeyDecoder d = freshDecoder();
        std::vector<Key> got;
        for (const auto& [bytes, at] : c.feeds) {
            for (const Key k : feedBytes(d, bytes, at)) got.push_back(k);
        }
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_TRUE(d.pending.empty()) << c.name;
    }
    KeyDecoder d = freshDecoder();
    EXPECT_TRUE(feedBytes(d, "\x1b", 0).empty());
    EXPECT_TRUE(feedBytes(d, "[", 20).empty());
    EXPECT_TRUE(expire(d, 44).empty()) << "the time runs from the last byte";
    EXPECT_EQ(expire(d, 45), keys({kKeyEsc, '['}));
}

TEST(KeyDecoder, Utf8BecomesCodePage437OrItsPlainFormOrUnstorable) {
    const std::vector<std::pair<std::string, std::vector<Key>>> table = {
        {"\xc3\xa9", keys({130})},                    // é
        {"\xc3\x87", keys({128})},                    // Ç
        {"\xe2\x96\x91", keys({176})},                // ░
        {"\xe2\x94\x80", keys({196})},                // ─
        {"\xc2\xa0", keys({255})},                    // no-break space
        {"\xce\xb2", keys({225})},                    // β typed for ß
        {"\xe2\x82\xac", keys({KeyUnstorable})},      // € has no byte
        {"\xf0\x9f\x98\x80", keys({KeyUnstorable})},  // an emoji
        {"\xe2\x99\xa5", keys({KeyUnstorable})},      // ♥ is byte 3 and must not be Ctrl-C
        {"\xe2\x8c\x82", keys({KeyUnstorable})},      // ⌂ is byte 127
        {"\xe2\x86\x90", keys({KeyUnstorable})},      // ← is byte 27 and must not be Esc
        // Typographic characters the code page lacks: the keys of their plain forms.
        {"\xe2\x80\x99", keys({'\''})},           // ’
        {"\xe2\x80\x9c", keys({'"'})},            // “
        {"\xe2\x80\x94", keys({'-'})},            // —
        {"\xe2\x80\xa6", keys({'.', '.', '.'})},  // … is three keys
        {"\xe2\x80\x89", keys({' '})},            // a thin space
        {"\xc0\xaf", keys({})},                   // an overlong slash
        {"\xe0\x80\xaf", keys({})},               // another
        {"\xa9z", keys({'z'})},                   // a stray continuation byte
        {"\xc3z", keys({'z'})},                   // a lead byte without its continuation
        {"a\xc3\xa9"
         "b",
         keys({'a', 130, 'b'})},
    };
    for (const auto& [bytes, expected] : table) {
        KeyDecoder d = freshDecoder();
        EXPECT_EQ(feedBytes(d, bytes, 0), expected) << bytes;
        EXPECT_TRUE(d.pending.empty()) << bytes;
    }
}

TEST(KeyDecoder, HighBytesOfANonUtf8TerminalCannotBeStored) {
    KeyDecoder d = freshDecoder();
    d.utf8 = false;
    EXPECT_EQ(feedBytes(d, "a\xe9\xc3\xa9z", 0),
              keys({'a', KeyUnstorable, KeyUnstorable, KeyUnstorable, 'z'}));
}

TEST(KeyDecoder, TerminfoStringsJoinAndOverrideTheTable) {
    KeyDecoder d;
    initDecoder(d, {{"\x1b[1~", KeyEnd}, {"\x1bXq", KeyF9}, {"\x7f", KeyDelete}});
    EXPECT_EQ(feedBytes(d, "\x1b[1~", 0), keys({KeyEnd}));
    EXPECT_EQ(feedBytes(d, "\x1bXq", 0), keys({KeyF9}));
    // A string that is not an escape sequence does not change plain bytes.
    EXPECT_EQ(feedBytes(d, "\x7f", 0), keys({kKeyBackspace}));
    // The defaults are still there.
    EXPECT_EQ(feedBytes(d, "\x1b[A", 0), keys({KeyUp}));
    // A prefix of the terminal's own string waits.
    EXPECT_TRUE(feedBytes(d, "\x1bX", 0).empty());
    EXPECT_EQ(expire(d, 100), keys({kKeyEsc, 'X'}));
}

}  // namespace
}  // namespace korvanel
