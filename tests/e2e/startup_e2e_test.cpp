/*
 * What the built program loads: at the first menu frame neither the print
 * spooler's library nor the sound library is in the process; choosing the
 * printer loads the one, a chime with sound on loads the other, and both
 * then work as before (the reason from a missing spooler, the fallback when
 * the sound device is missing).
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "support/catalogue_file.h"
#include "support/scripted_terminal.h"
#include "support/tmux_driver.h"
#include "support/tools.h"

namespace korvanel::testing {
namespace {

constexpr const char* kMenuMark = "Select number...";

// The process's memory map as text.
std::string mapsOf(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool holds(const std::string& maps, const std::string& library) {
    return maps.find("/" + library) != std::string::npos;
}

TEST(StartUpE2E, PrintAndSoundLibrariesAreLoadedOnlyWhenFirstUsed) {
    KORVANEL_NEEDS("tmux");
    const TempDir dir;
    writeFileBytes(dir.path / "videos.dat", catalogueOf({"  1CM1Short title"}));
    {
        TmuxSession s(dir.path, {"CUPS_SERVER=" + (dir.path / "no-cups.sock").string(),
                                 "KORVANEL_PRINTER=korvanel-test"});
        ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
        std::string maps = mapsOf(s.pid());
        ASSERT_FALSE(maps.empty());
        EXPECT_FALSE(holds(maps, "libcups.so.2")) << maps;
        EXPECT_FALSE(holds(maps, "libasound.so.2")) << maps;

        s.typeLine("6");
        ASSERT_TRUE(s.waitForText("2  Printer")) << s.screen();
        s.typeLine("2");
        ASSERT_TRUE(s.waitForText("no print spooler is running")) << s.screen();
        EXPECT_TRUE(holds(mapsOf(s.pid()), "libcups.so.2"));
        ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
        s.typeLine("10");
        EXPECT_EQ(s.waitForExit(), std::optional<int>(0)) << s.screen();
    }
    {
        TmuxSession s(dir.path,
                      {"KORVANEL_SOUND=on", "KORVANEL_AUDIO_DEVICE=korvanel_no_such_device"});
        ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
        // The chime is tried as the menu is drawn; a missing device falls
        // back and the menu takes input as usual.
        s.typeLine("5");
        ASSERT_TRUE(s.waitForText("Short title")) << s.screen();
        EXPECT_TRUE(holds(mapsOf(s.pid()), "libasound.so.2"));
        EXPECT_FALSE(holds(mapsOf(s.pid()), "libcups.so.2"));
    }
}

}  // namespace
}  // namespace korvanel::testing
