// The chime: note strings, the synthesised tones measured on their samples,
// and the samples played through ALSA's file plugin (no sound card needed).
#include "console/chime.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "support/tone_measure.h"

namespace korvanel {
namespace {

// Twelfth notes from octave 5: c, then "<" goes down an octave for the second c, and ">" comes
// back up for the a.
constexpr const char* kMenuChime = "l12o5c<c>a";
constexpr int kRate = 48000;

TEST(ChimeTune, MenuChimeIsThreeSixthsOfASecondAtTheStatedPitches) {
    const std::vector<Note> notes = parseTune(kMenuChime);
    ASSERT_EQ(notes.size(), 3u);
    const int hz[3] = {2093, 1047, 3520};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(notes[k].frequencyHz, hz[k]);
        // At the default tempo of 120 a quarter lasts 0.5 s and a whole note 2 s, so a twelfth is
        // 1/6 s. Normal articulation sounds 7/8 of that, 7/48 s, and leaves 1/48 s silent.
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
    // Halving starts from the octave 6 value each time and rounds once at the end: o3c is 4186 / 8
    // = 523.25, so 523, whereas halving the rounded 1047 would give 524. Sharps and flats cross
    // octaves (o4b# equals o5c) but stop at both ends of the range, as do "<" and ">". An octave
    // out of range, as in o9c, leaves the default of 4. N counts semitones from 1 at o0c, so n58
    // is 4 * 12 + 10, the a of octave 4.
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

// Both times are in seconds and together make the note's full length; a rest has all of it as
// silence.
struct LengthCase {
    const char* tune;
    double sound;
    double silence;
};

TEST(ChimeTune, LengthsTempoDotsPausesAndArticulation) {
    // Each dot multiplies the whole length so far by 3/2, so two dots give 0.5 * 1.5 * 1.5 = 1.125
    // s, not the 0.875 s of written music.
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
        // A small tolerance, since the parser may multiply and divide in another order than the
        // expected values do.
        EXPECT_NEAR(notes[0].soundSeconds, c.sound, 1e-12) << c.tune;
        EXPECT_NEAR(notes[0].silenceSeconds, c.silence, 1e-12) << c.tune;
        if (c.sound == 0.0) {
            EXPECT_EQ(notes[0].frequencyHz, 0) << c.tune;
        }
    }
}

TEST(ChimeTune, EmptyOrUnusableStringsGiveNoNotes) {
    // Settings and octave shifts alone make no note, and neither do unknown letters, a pause of
    // length 0 or a note number above 84. None of them is an error: the result is just empty.
    for (const char* tune : {"", "   ", "l12o5", "xyz", "p0", "n99", "<<>>"}) {
        EXPECT_TRUE(parseTune(tune).empty()) << tune;
        EXPECT_EQ(tuneSeconds(parseTune(tune)), 0.0) << tune;
    }
}

TEST(ChimeSamples, MenuChimeMeasuresAtItsPitchesAndTimes) {
    // A sixth of a second is a whole number of samples at both rates, 8000 and 7350.
    for (int rate : {48000, 44100}) {
        SCOPED_TRACE(rate);
        testing::expectMenuChime(synthesise(parseTune(kMenuChime), rate), rate);
    }
}

TEST(ChimeSamples, TonesFadeInAndOutWithoutClicks) {
    const std::vector<std::int16_t> s = synthesise(parseTune("l12o5c"), kRate);
    ASSERT_EQ(s.size(), 8000u);
    // 7/8 of the 8000 samples sound; the last 1000 are the silence between notes.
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
    // Half of 8000 is 4000 Hz, below the 7902 Hz of this note; sampled anyway, it would come out
    // as a false lower pitch.
    const std::vector<std::int16_t> s = synthesise(parseTune("o6b"), 8000);
    for (std::int16_t v : s) ASSERT_EQ(v, 0);
}

struct TempFile {
    std::filesystem::path path;
    // The process id keeps test runs side by side from sharing a file, and a leftover of the same
    // name is removed before use.
    explicit TempFile(const std::string& name)
        : path(std::filesystem::temp_directory_path() /
               ("korvanel-" + std::to_string(::getpid()) + "-" + name)) {
        std::filesystem::remove(path);
    }
    ~TempFile() { std::filesystem::remove(path); }
};

// A file that cannot be opened reads as no bytes, which the caller notices as a wrong sample
// count.
std::vector<std::int16_t> readSamples(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return testing::samplesOf(
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

double secondsOf(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

TEST(ChimePlayback, FilePluginReceivesExactlyTheSamplesAndPlayingTakesTheTunesLength) {
    TempFile out("chime.raw");
    const std::vector<std::int16_t> samples = synthesise(parseTune(kMenuChime), kRate);
    const auto start = std::chrono::steady_clock::now();
    const Status played =
        playSamples(samples, kRate, "file:FILE=" + out.path.string() + ",FORMAT=raw");
    const double took = secondsOf(std::chrono::steady_clock::now() - start);
    ASSERT_TRUE(played) << played.message();
    // Playing must not return before the 0.5 s tune is over; the upper bound leaves 0.35 s for
    // opening and closing the device.
    EXPECT_GE(took, 0.5);
    EXPECT_LT(took, 0.5 + 0.35);

    const std::vector<std::int16_t> written = readSamples(out.path);
    // Fatal, because measuring the pitches on a recording of the wrong length would tell nothing
    // more.
    ASSERT_EQ(written.size(), samples.size());
    // Compared as one truth value, so a mismatch does not print the samples.
    EXPECT_TRUE(written == samples);
    testing::expectMenuChime(written, kRate);
}

TEST(ChimePlayback, MissingDeviceFailsAtOnceWithAReasonAndNothingOnStderr) {
    for (const char* device : {"korvanel_no_such_device", "hw:42,0"}) {
        SCOPED_TRACE(device);
        ::testing::internal::CaptureStderr();
        const auto start = std::chrono::steady_clock::now();
        const Status played = playSamples(synthesise(parseTune(kMenuChime), kRate), kRate, device);
        const double took = secondsOf(std::chrono::steady_clock::now() - start);
        // Ends the capture before the first check, so that failure output is not swallowed. The
        // leading "::" is needed because plain `testing` finds korvanel::testing here.
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(played);
        EXPECT_NE(played.message().find(device), std::string::npos) << played.message();
        // Well under the tune's 0.5 s, so a failed open that still waited out the tune would be
        // caught.
        EXPECT_LT(took, 0.2);
        EXPECT_EQ(err, "");
    }
}

}  // namespace
}  // namespace korvanel
