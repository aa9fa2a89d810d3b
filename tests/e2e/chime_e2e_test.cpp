// The menu chime in the built program, played into ALSA's file plugin (no
// sound card needed): the samples the device was given measure as the three
// tones; KORVANEL_SOUND=off plays nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/scripted_terminal.h"
#include "support/tmux_driver.h"
#include "support/tone_measure.h"
#include "support/tools.h"

namespace korvanel::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMenuMark = "Select number...";

TEST(ChimeE2E, MenuChimeReachesTheSoundDeviceAsTheThreeTones) {
    KORVANEL_NEEDS("tmux");
    const TempDir dir;
    const fs::path out = dir.path / "chime.raw";
    TmuxSession s(dir.path, {"KORVANEL_SOUND=on",
                             "KORVANEL_AUDIO_DEVICE=file:FILE=" + out.string() + ",FORMAT=raw"});
    ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
    // The chime is played, and its device closed, before the menu takes keys.
    ASSERT_TRUE(s.echoMarker("1", 19)) << s.screen();
    const std::string bytes = fs::exists(out) ? readFileBytes(out) : std::string();
    // Half a second of 16-bit mono samples: as many bytes as the sample rate.
    const int rate = static_cast<int>(bytes.size());
    ASSERT_TRUE(rate == 44100 || rate == 48000) << bytes.size() << " bytes";
    expectMenuChime(samplesOf(bytes), rate);

    s.typeLine("0");  // after the marker: 10, Quit
    EXPECT_EQ(s.waitForExit(), std::optional<int>(0)) << s.screen();
}

TEST(ChimeE2E, SoundOffPlaysNothing) {
    KORVANEL_NEEDS("tmux");
    const TempDir dir;
    const fs::path out = dir.path / "chime.raw";
    TmuxSession s(dir.path, {"KORVANEL_SOUND=off",
                             "KORVANEL_AUDIO_DEVICE=file:FILE=" + out.string() + ",FORMAT=raw"});
    ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
    s.typeLine("0");  // refused: the menu is drawn again, without its chime
    // Once the marker shows, the chime would have been played.
    ASSERT_TRUE(s.echoMarker("1", 19)) << s.screen();
    EXPECT_FALSE(fs::exists(out));
    s.typeLine("0");  // after the marker: 10, Quit
    EXPECT_EQ(s.waitForExit(), std::optional<int>(0)) << s.screen();
}

}  // namespace
}  // namespace korvanel::testing
