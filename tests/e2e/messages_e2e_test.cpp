/*
 * Outside text in the built program's messages: names given with -f, in
 * KORVANEL_FILE and to the commands, where a dangling link leads, CSV fields
 * and what was typed on the command line, each holding terminal control
 * codes. Whatever the program writes on standard output and standard error
 * is well-formed UTF-8 with no control character but the line feed (no C0,
 * DEL or C1, neither raw nor encoded), and still names the text, in its
 * visible form.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/catalogue_file.h"
#include "support/scripted_terminal.h"
#include "support/tmux_driver.h"
#include "support/tools.h"

namespace korvanel::testing {
namespace {

namespace fs = std::filesystem;

// Where text holds a control character (C0 but the line feed, DEL, C1) or a
// byte that is not part of well-formed UTF-8; npos when it holds none.
std::size_t firstControl(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
        const unsigned lead = byte(i);
        const std::size_t length = lead < 0x80                   ? 1
                                   : lead >= 0xC2 && lead < 0xE0 ? 2
                                   : lead >= 0xE0 && lead < 0xF0 ? 3
                                   : lead >= 0xF0 && lead < 0xF5 ? 4
                                                                 : 0;
        if (length == 0 || i + length > text.size()) return i;
        char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) return i;
            cp = (cp << 6) | (byte(i + k) & 0x3F);
        }
        const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
        if (overlong || (cp < 0x20 && cp != '\n') || (cp >= 0x7F && cp <= 0x9F)) return i;
        i += length;
    }
    return std::string::npos;
}

// The bytes around a control character, as hex, for a failure's message.
std::string around(const std::string& text, std::size_t at) {
    std::string shown;
    for (std::size_t i = at > 12 ? at - 12 : 0; i < std::min(text.size(), at + 12); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x ", static_cast<unsigned char>(text[i]));
        shown += hex;
    }
    return shown;
}

const std::string kRow = "volume,code,rating,title\r\n7,SF,3,Alien\r\n";

TEST(MessagesE2E, OutsideTextReachesNeitherOutputWithItsControlCharacters) {
    const struct Case {
        const char* what;
        std::function<void()> before;  // run in the case's folder
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string shown;  // the outside text as the message shows it
    } cases[] = {
        {"-f naming a folder that is not there",
         {},
         {"-f", "\x1b]0;owned\x07/videos.dat", "history"},
         {},
         "\\x1b]0;owned\\x07/videos.dat"},
        {"KORVANEL_FILE with CSI and C1, imported into",
         [] { writeFileBytes("ok.csv", kRow); },
         {"import", "ok.csv"},
         {"KORVANEL_FILE=t\x1b[31m\xc2\x9b.dat"},
         "Imported 1 entry into t\\x1b[31m\\u009b.dat."},
        {"-f with a raw C1 byte, its history listed",
         {},
         {"-f", "t\x9b\x1b[2J.dat", "history"},
         {},
         "No earlier version of t\\x9b\\x1b[2J.dat"},
        {"-f with a line feed and DEL, nothing to undo",
         {},
         {"-f", "a\nb\x7f.dat", "undo"},
         {},
         "a\\x0ab\\x7f.dat"},
        {"-f naming a folder",
         [] {
             fs::create_directory(
                 "sh\x9b"
                 "elf");
         },
         {"-f",
          "sh\x9b"
          "elf",
          "export"},
         {},
         "sh\\x9belf"},
        {"a dangling link's target",
         [] {
             writeFileBytes("ok.csv", kRow);
             fs::create_symlink("\x1b]0;x\x07\xc2\x85", "videos.dat");
         },
         {"import", "ok.csv"},
         {},
         "is a link to \\x1b]0;x\\x07\\u0085,"},
        {"an import's file that is not there",
         {},
         {"import", "\x1b[2J\x9b.csv"},
         {},
         "\\x1b[2J\\x9b.csv"},
        {"CSV fields holding C1, ESC and DEL, in a file named with BEL",
         [] {
             writeFileBytes("r\x07.csv",
                            "volume,code,rating,title\r\n7,S\xc2\x9b,3,X\r\n"
                            "7,SF,3,\"Ti\x1b]0;t\x07tle\"\r\n7\x7f,SF,3,Y\r\n");
         },
         {"import", "r\x07.csv"},
         {},
         "r\\x07.csv:2: code: \"\\u009b\" (U+009B)"},
        {"an export into a folder that is not there",
         [] { writeFileBytes("videos.dat", catalogueOf({"  7SF3Alien"})); },
         {"export", "\x1b]2;t\x07/out.csv"},
         {},
         "\\x1b]2;t\\x07/out.csv"},
        {"restore's number", {}, {"restore", "\x1b[2J\n"}, {}, "'\\x1b[2J\\x0a' is not a number"},
        {"an unknown command",
         {},
         {"\xc2\x9b"
          "31m"},
         {},
         "unknown command '\\u009b31m'"},
        {"an unknown option", {}, {"--\x1b[1m=x"}, {}, "unknown option '--\\x1b[1m'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir dir;
        if (c.before) c.before();
        const Finished f = runCommand(dir.path, c.args, c.env);
        for (const std::string* output : {&f.out, &f.err}) {
            const std::size_t at = firstControl(*output);
            EXPECT_EQ(at, std::string::npos) << *output << "\n" << around(*output, at);
        }
        EXPECT_NE((f.out + f.err).find(c.shown), std::string::npos) << f.out << f.err;
    }
}

TEST(MessagesE2E, TheMessageLeftAfterTheTerminalIsGivenBackChangesNothingInIt) {
    KORVANEL_NEEDS("tmux");
    const TempDir dir;
    fs::create_symlink("\x1b]0;owned\x07", dir.path / "videos.dat");
    TmuxSession s(dir.path);
    ASSERT_TRUE(s.waitForExit().has_value()) << s.screen();
    EXPECT_TRUE(s.waitForText("is a link to \\x1b]0;owned\\x07,")) << s.screen();
    EXPECT_EQ(s.format("#{pane_title}").find("owned"), std::string::npos)
        << "the link's target set the window's title";
}

}  // namespace
}  // namespace korvanel::testing
