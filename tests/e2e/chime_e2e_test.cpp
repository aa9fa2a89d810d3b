// The menu chime in the built program, played into ALSA's file plugin (no
// sound card needed): the samples the device was given measure as the three
// tones; KORVANEL_SOUND=off plays nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "support/scripted_terminal.h"
#include "support/tmux_driver.h"
#include "support/tone_measure.h"

namespace korvanel::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMenuMark = "Select number...";

// Waits until a file exists and has stopped growing; its bytes.
std::string settledFile(const fs::path& p, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::uintmax_t last = 0;
    int steady = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(p, ec);
        if (!ec && size > 0 && size == last) {
            if (++steady == 5) return readFileBytes(p);
        } else {
            steady = 0;
        }
        if (!ec) last = size;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return fs::exists(p) ? readFileBytes(p) : std::string();
}

TEST(ChimeE2E, MenuChimeReachesTheSoundDeviceAsTheThreeTones) {
    const TempDir dir;
    const fs::path out = dir.path / "chime.raw";
    TmuxSession s(dir.path, {"KORVANEL_SOUND=on",
                             "KORVANEL_AUDIO_DEVICE=file:FILE=" + out.string() + ",FORMAT=raw"});
    ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
    const std::string bytes = settledFile(out, 5000);
    // Half a second of 16-bit mono samples: as many bytes as the sample rate.
    const int rate = static_cast<int>(bytes.size());
    ASSERT_TRUE(rate == 44100 || rate == 48000) << bytes.size() << " bytes";
    expectMenuChime(samplesOf(bytes), rate);

    s.typeLine("10");
    EXPECT_EQ(s.waitForExit(), std::optional<int>(0)) << s.screen();
}

TEST(ChimeE2E, SoundOffPlaysNothing) {
    const TempDir dir;
    const fs::path out = dir.path / "chime.raw";
    TmuxSession s(dir.path, {"KORVANEL_SOUND=off",
                             "KORVANEL_AUDIO_DEVICE=file:FILE=" + out.string() + ",FORMAT=raw"});
    ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
    s.typeLine("0");  // refused: the menu is drawn again, without its chime
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_FALSE(fs::exists(out));
    s.typeLine("10");
    EXPECT_EQ(s.waitForExit(), std::optional<int>(0)) << s.screen();
}

}  // namespace
}  // namespace korvanel::testing
