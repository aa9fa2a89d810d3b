// Outside text shown with its control characters in a visible form.
#include "console/visible.h"

#include <gtest/gtest.h>

namespace korvanel {
namespace {

TEST(VisibleText, ControlCharactersAreShownEscaped) {
    struct Case {
        std::string text;
        const char* shown;
    };
    const Case cases[] = {
        {"videos.dat", "videos.dat"},
        {"Amélie – ½", "Amélie – ½"},
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"a\nb\tc\rd", "a\\x0ab\\x09c\\x0dd"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
        {"csi\xc2\x9b"
         "31m",
         "csi\\u009b31m"},
        {"\xc2\x85next", "\\u0085next"},
        {"raw\x9b"
         "31m",
         "raw\\x9b31m"},
        {"cut\xc3", "cut\\xc3"},
        {"\xff\xfe", "\\xff\\xfe"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(visibleText(c.text), c.shown) << c.shown;
        // Text shown once and shown again (a message built from visible
        // names, then written) is shown as it was.
        EXPECT_EQ(visibleText(c.shown), c.shown);
    }
}

TEST(VisibleText, LinesKeepTheirLineEndsAndNothingElse) {
    EXPECT_EQ(visibleLines("one\x1b[2J\ntwo\r\n\nthree"), "one\\x1b[2J\ntwo\\x0d\n\nthree");
    EXPECT_EQ(visibleLines("end\n"), "end\n");
    EXPECT_EQ(visibleLines("\xc2\x9b\n\x9b"), "\\u009b\n\\x9b");
    EXPECT_EQ(visibleLines(""), "");
}

}  // namespace
}  // namespace korvanel
