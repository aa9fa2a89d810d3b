// Which queues get the raw bytes and which the text, and the report as the
// text a rendering queue is sent.
#include "reports/print_format.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace korvanel::printer {
namespace {

// Table-driven checks of three conversions, with no printer or spooler involved. One reads the
// format setting, one picks a format from a queue's model name and whether it takes text, and the
// last turns the report's code page bytes into UTF-8. Each case is a direct call, so the cases
// share no state and need no order.
TEST(PrintFormat, TheSettingForcesRawOrTextAndRefusesAnythingElse) {
    EXPECT_EQ(formatSetting(""), std::optional<PrintFormat>(PrintFormat::Automatic));
    EXPECT_EQ(formatSetting("raw"), std::optional<PrintFormat>(PrintFormat::Raw));
    EXPECT_EQ(formatSetting("text"), std::optional<PrintFormat>(PrintFormat::Text));
    for (const char* value : {"RAW", "pdf", "text ", "auto"})
        EXPECT_EQ(formatSetting(value), std::nullopt) << value;
}

TEST(PrintFormat, QueuesWithoutADriverGetTheRawBytes) {
    struct Case {
        const char* model;
        bool takesText;
        PrintFormat format;
    };
    // "Generic PDF Printer" stands here twice because the model alone does not decide: without
    // text support it gets Raw, with it Text. An empty model name gets Text.
    const Case cases[] = {
        {"Local Raw Printer", true, PrintFormat::Raw},
        {"Generic text-only printer", true, PrintFormat::Raw},
        {"Generic Text-Only Printer", true, PrintFormat::Raw},
        {"Generic PDF Printer", false, PrintFormat::Raw},  // takes no text: only raw can print
        {"Generic PDF Printer", true, PrintFormat::Text},
        {"Generic PostScript Printer", true, PrintFormat::Text},
        {"HP LaserJet M110we, driverless, cups-filters 1.28.17", true, PrintFormat::Text},
        {"", true, PrintFormat::Text},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatForQueue(c.model, c.takesText), c.format) << c.model << " " << c.takesText;
}

TEST(PrintFormat, TheReportAsTextShowsEveryByteAsTheScreenDoes) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    // A line holding just a form feed becomes a bare page break and loses its CR LF. The NUL case
    // passes the length 6 because a string built from the bare literal would stop at the NUL and
    // hold just "x".
    const Case cases[] = {
        {"letters, box pieces and pictures", "Caf\x82 \xc9\xcd\xbb \x01\x02\x7f\xff\r\n",
         "Caf\u00e9 \u2554\u2550\u2557 \u263a\u263b\u2302\u00a0\n"},
        {"the form feed line is one page break", "page one\r\n\f\r\npage two\r\n\f\r\n",
         "page one\n\fpage two\n\f"},
        {"a form feed inside a line is its glyph", "a\fb\r\n", "a\u2640b\n"},
        {"a lone CR or LF is its glyph, not a line end", "a\rb\n\r\n", "a\u266ab\u25d9\n"},
        {"NUL and TAB", std::string("x\0\ty\r\n", 6), "x \u25cby\n"},
        {"nothing", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(reportText(c.bytes), c.text) << c.name;
}

}  // namespace
}  // namespace korvanel::printer
