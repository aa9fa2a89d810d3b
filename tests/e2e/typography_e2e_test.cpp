// Typographic characters typed in a real terminal at the add (option 8):
// those the code page lacks but that have a plain form are shown and stored
// as that form, with no bell; a character with neither still rings it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/scripted_terminal.h"
#include "support/tmux_driver.h"
#include "support/tools.h"

namespace korvanel::testing {
namespace {

TEST(TypographyE2E, APlainFormIsTypedInPlaceOfAQuoteADashAndAnEllipsis) {
    KORVANEL_NEEDS("tmux");
    TempDir dir;
    writeFileBytes(dir.path / "videos.dat", "  000000Begin\r\n");
    TmuxSession s(dir.path);
    ASSERT_TRUE(s.waitForText("10 Quit")) << s.screen();
    s.typeLine("8");
    ASSERT_TRUE(s.waitForText("Enter Tape Volume:")) << s.screen();
    s.typeLine("5");
    s.typeLine("sf");
    s.typeLine("2");
    const int bellsBefore = s.bells();
    s.sendText("Star Wars\xE2\x80\x99 \xE2\x80\x94 A New Hope\xE2\x80\xA6");
    ASSERT_TRUE(s.waitForText("Star Wars' - A New Hope...")) << s.screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(s.bells(), bellsBefore) << "a character with a plain form rang the bell";
    s.sendText("\xE2\x82\xAC");  // the euro sign has no plain form: refused as before
    for (int waited = 0; waited < 2000 && s.bells() == bellsBefore; waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(s.bells(), bellsBefore);
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitForText("Add another title?")) << s.screen();
    s.typeLine("n");
    ASSERT_TRUE(s.waitForText("10 Quit", 8000)) << s.screen();
    EXPECT_EQ(readFileBytes(dir.path / "videos.dat"),
              "  000000Begin\r\n  5SF2Star Wars' - A New Hope...\r\n");
    s.typeLine("10");
    EXPECT_EQ(s.waitForExit(5000), std::optional<int>(0)) << s.screen();
}

}  // namespace
}  // namespace korvanel::testing
