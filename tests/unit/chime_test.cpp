// The chime: note strings, the synthesised tones measured on their samples,
// and the samples played through ALSA's file plugin (no sound card needed).
#include "console/chime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace korvanel {
namespace {

constexpr const char* kMenuChime = "l12o5c<c>a";
constexpr int kRate = 48000;

// Power of one frequency in samples [begin, begin + count), Hann-windowed.
double goertzel(const std::vector<std::int16_t>& s, std::size_t begin, std::size_t count, double hz,
                int rate) {
    const double w = 2.0 * std::numbers::pi * hz / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (count - 1));
        const double s0 = hann * s[begin + i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

// The frequency with the most power within +-60 Hz of a guess, to 0.25 Hz.
double peakFrequency(const std::vector<std::int16_t>& s, std::size_t begin, std::size_t count,
                     double guess, int rate) {
    double best = guess, bestPower = -1;
    for (double hz = guess - 60; hz <= guess + 60; hz += 0.25) {
        const double p = goertzel(s, begin, count, hz, rate);
        if (p > bestPower) {
            bestPower = p;
            best = hz;
        }
    }
    return best;
}

// Checks that samples hold the menu chime: three tones of 2093, 1047 and
// 3520 Hz starting 1/6 second apart, each sounding for 7/8 of its sixth.
void expectMenuChime(const std::vector<std::int16_t>& s, int rate) {
    const std::size_t sixth = static_cast<std::size_t>(rate) / 6;
    const std::size_t sound = sixth * 7 / 8;
    ASSERT_EQ(s.size(), 3 * sixth);
    const double expected[3] = {2093, 1047, 3520};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("note " + std::to_string(k + 1));
        const std::size_t begin = k * sixth;
        // Sounding exactly for its first 7/8, silent after.
        std::size_t firstLoud = begin + sixth, lastLoud = begin;
        for (std::size_t i = begin; i < begin + sixth; ++i) {
            if (s[i] == 0) continue;
            firstLoud = std::min(firstLoud, i);
            lastLoud = i;
        }
        EXPECT_LE(firstLoud, begin + 5);
        EXPECT_GE(lastLoud, begin + sound - 6);
        EXPECT_LT(lastLoud, begin + sound);

        const double f = expected[k];
        const double at = goertzel(s, begin, sound, f, rate);
        for (double neighbour : {f * std::pow(2.0, -1.0 / 12), f * std::pow(2.0, 1.0 / 12)})
            EXPECT_GT(at, 1000 * goertzel(s, begin, sound, neighbour, rate)) << neighbour;
        for (int other = 0; other < 3; ++other) {
            if (other == k) continue;
            EXPECT_GT(at, 1000 * goertzel(s, begin, sound, expected[other], rate));
        }
        EXPECT_NEAR(peakFrequency(s, begin, sound, f, rate), f, 0.75);
    }
}

TEST(ChimeTune, MenuChimeIsThreeSixthsOfASecondAtTheStatedPitches) {
    const std::vector<Note> notes = parseTune(kMenuChime);
    ASSERT_EQ(notes.size(), 3u);
    const int hz[3] = {2093, 1047, 3520};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(notes[k].frequencyHz, hz[k]);
        EXPECT_DOUBLE_EQ(notes[k].soundSeconds, 7.0 / 48);
        EXPECT_DOUBLE_EQ(notes[k].silenceSeconds, 1.0 / 48);
    }
    EXPECT_DOUBLE_EQ(tuneSeconds(notes), 0.5);
}

struct PitchCase {
    const char* tune;
    int hz;
};

TEST(ChimeTune, PitchesFollowTheOctaveSixTableHalvedAndRoundedHalfUp) {
    const PitchCase cases[] = {
        {"o6c", 4186},  {"o6a", 7040},  {"o5c", 2093},  {"o4c", 1047},  // 1046.5 rounds up
        {"o3c", 523},   {"o0c", 65},    {"o4a", 1760},  {"o0a", 110},   {"c", 1047},
        {"o4c#", 1109}, {"o4c+", 1109}, {"o4d-", 1109}, {"o4b#", 2093}, {"o5c-", 1976},
        {"o6b", 7902},  {"O6B+", 7902}, {"o0c-", 65},   {"n1", 65},     {"n58", 1760},
        {"n84", 7902},  {"o9c", 1047},  {"o6>c", 4186}, {"o0<a", 110},  {"O4 A", 1760},
    };
    for (const PitchCase& c : cases) {
        const std::vector<Note> notes = parseTune(c.tune);
        ASSERT_EQ(notes.size(), 1u) << c.tune;
        EXPECT_EQ(notes[0].frequencyHz, c.hz) << c.tune;
    }
}

struct LengthCase {
    const char* tune;
    double sound;
    double silence;
};

TEST(ChimeTune, LengthsTempoDotsPausesAndArticulation) {
    const LengthCase cases[] = {
        {"c", 0.5 * 7 / 8, 0.5 / 8},          // a quarter at tempo 120
        {"l8c", 0.25 * 7 / 8, 0.25 / 8},      // L sets the length
        {"c8", 0.25 * 7 / 8, 0.25 / 8},       // a length for this note
        {"c.", 0.75 * 7 / 8, 0.75 / 8},       // a dot: 3/2
        {"c..", 1.125 * 7 / 8, 1.125 / 8},    // each dot 3/2 again
        {"t60c", 1.0 * 7 / 8, 1.0 / 8},       // half the tempo
        {"mlc", 0.5, 0.0},                    // legato: all of it
        {"msc", 0.375, 0.125},                // staccato: 3/4
        {"ms mn c", 0.5 * 7 / 8, 0.5 / 8},    // back to normal
        {"p4", 0.0, 0.5},                     // a pause
        {"r2.", 0.0, 1.5},                    // a dotted rest
        {"n0", 0.0, 0.5},                     // note 0 rests
        {"l0c", 0.5 * 7 / 8, 0.5 / 8},        // out of range: unchanged
        {"t20c", 0.5 * 7 / 8, 0.5 / 8},       // out of range: unchanged
        {"mf mb x c", 0.5 * 7 / 8, 0.5 / 8},  // accepted or skipped
        {"L12O5C", 7.0 / 48, 1.0 / 48},       // upper case
    };
    for (const LengthCase& c : cases) {
        const std::vector<Note> notes = parseTune(c.tune);
        ASSERT_EQ(notes.size(), 1u) << c.tune;
        EXPECT_NEAR(notes[0].soundSeconds, c.sound, 1e-12) << c.tune;
        EXPECT_NEAR(notes[0].silenceSeconds, c.silence, 1e-12) << c.tune;
        if (c.sound == 0.0) {
            EXPECT_EQ(notes[0].frequencyHz, 0) << c.tune;
        }
    }
}

TEST(ChimeTune, EmptyOrUnusableStringsGiveNoNotes) {
    for (const char* tune : {"", "   ", "l12o5", "xyz", "p0", "n99", "<<>>"}) {
        EXPECT_TRUE(parseTune(tune).empty()) << tune;
        EXPECT_EQ(tuneSeconds(parseTune(tune)), 0.0) << tune;
    }
}

TEST(ChimeSamples, MenuChimeMeasuresAtItsPitchesAndTimes) {
    for (int rate : {48000, 44100}) {
        SCOPED_TRACE(rate);
        expectMenuChime(synthesise(parseTune(kMenuChime), rate), rate);
    }
}

TEST(ChimeSamples, TonesFadeInAndOutWithoutClicks) {
    const std::vector<std::int16_t> s = synthesise(parseTune("l12o5c"), kRate);
    ASSERT_EQ(s.size(), 8000u);
    const std::size_t sound = 7000;
    int peak = 0;
    for (std::size_t i = 0; i < sound; ++i) peak = std::max(peak, std::abs(int{s[i]}));
    EXPECT_GT(peak, 10000);
    // The first and last millisecond stay far below the full level.
    for (std::size_t i = 0; i < 48; ++i) {
        EXPECT_LT(std::abs(int{s[i]}), peak / 5) << i;
        EXPECT_LT(std::abs(int{s[sound - 1 - i]}), peak / 5) << i;
    }
    // No step between neighbouring samples larger than the tone itself makes.
    const double maxStep = 2 * std::numbers::pi * 2093.0 / kRate * peak * 1.05;
    for (std::size_t i = 1; i < s.size(); ++i) EXPECT_LE(std::abs(s[i] - s[i - 1]), maxStep) << i;
}

TEST(ChimeSamples, NoteBoundariesDoNotDriftOverManyNotes) {
    // 36 notes of 1/6 s at 44100 Hz: 7350 samples each, exactly.
    std::string tune = "l12";
    for (int i = 0; i < 36; ++i) tune += "c";
    EXPECT_EQ(synthesise(parseTune(tune), 44100).size(), 36u * 7350u);
    // A length whose samples are not whole (1/7 s at 48000 Hz) still totals right.
    EXPECT_EQ(synthesise(parseTune("t105l16cccccccccccccc"), kRate).size(), 96000u);
}

TEST(ChimeSamples, PitchesAtOrAboveHalfTheRateAreSilent) {
    const std::vector<std::int16_t> s = synthesise(parseTune("o6b"), 8000);
    for (std::int16_t v : s) ASSERT_EQ(v, 0);
}

struct TempFile {
    std::filesystem::path path;
    explicit TempFile(const std::string& name)
        : path(std::filesystem::temp_directory_path() /
               ("korvanel-" + std::to_string(::getpid()) + "-" + name)) {
        std::filesystem::remove(path);
    }
    ~TempFile() { std::filesystem::remove(path); }
};

std::vector<std::int16_t> readSamples(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> out(bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto lo = static_cast<unsigned char>(bytes[2 * i]);
        const auto hi = static_cast<unsigned char>(bytes[2 * i + 1]);
        out[i] = static_cast<std::int16_t>(lo | (hi << 8));
    }
    return out;
}

double secondsOf(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

TEST(ChimePlayback, FilePluginReceivesExactlyTheSamplesAndPlayingTakesTheTunesLength) {
    TempFile out("chime.raw");
    const std::vector<std::int16_t> samples = synthesise(parseTune(kMenuChime), kRate);
    std::string reason;
    const auto start = std::chrono::steady_clock::now();
    const bool played =
        playSamples(samples, kRate, "file:FILE=" + out.path.string() + ",FORMAT=raw", &reason);
    const double took = secondsOf(std::chrono::steady_clock::now() - start);
    ASSERT_TRUE(played) << reason;
    EXPECT_GE(took, 0.5);
    EXPECT_LT(took, 0.5 + 0.35);

    const std::vector<std::int16_t> written = readSamples(out.path);
    ASSERT_EQ(written.size(), samples.size());
    EXPECT_TRUE(written == samples);
    expectMenuChime(written, kRate);
}

TEST(ChimePlayback, MissingDeviceFailsAtOnceWithAReasonAndNothingOnStderr) {
    for (const char* device : {"korvanel_no_such_device", "hw:42,0"}) {
        SCOPED_TRACE(device);
        std::string reason;
        testing::internal::CaptureStderr();
        const auto start = std::chrono::steady_clock::now();
        const bool played =
            playSamples(synthesise(parseTune(kMenuChime), kRate), kRate, device, &reason);
        const double took = secondsOf(std::chrono::steady_clock::now() - start);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(played);
        EXPECT_NE(reason.find(device), std::string::npos) << reason;
        EXPECT_LT(took, 0.2);
        EXPECT_EQ(err, "");
    }
}

}  // namespace
}  // namespace korvanel
