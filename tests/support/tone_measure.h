/*
 * Measuring tones in 16-bit samples, for the chime tests: the power of one
 * frequency (a Goertzel filter over a Hann window), the strongest frequency
 * near a guess, and the check that samples hold the menu chime.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace korvanel::testing {

// Power of one frequency in samples [begin, begin + count).
inline double tonePower(const std::vector<std::int16_t>& s, std::size_t begin, std::size_t count,
                        double hz, int rate) {
    const double w = 2.0 * std::numbers::pi * hz / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double hann =
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / (count - 1));
        const double s0 = hann * s[begin + i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

// The frequency with the most power within 60 Hz of a guess, to 0.25 Hz.
inline double peakFrequency(const std::vector<std::int16_t>& s, std::size_t begin,
                            std::size_t count, double guess, int rate) {
    double best = guess, bestPower = -1;
    for (double hz = guess - 60; hz <= guess + 60; hz += 0.25) {
        const double p = tonePower(s, begin, count, hz, rate);
        if (p > bestPower) {
            bestPower = p;
            best = hz;
        }
    }
    return best;
}

// Checks that samples hold the menu chime: tones of 2093, 1047 and 3520 Hz
// starting 1/6 second apart, each sounding for the first 7/8 of its sixth.
// Each tone must stand far above its neighbouring semitones and the other
// two tones, and peak within 0.75 Hz of its frequency.
inline void expectMenuChime(const std::vector<std::int16_t>& s, int rate) {
    const std::size_t sixth = static_cast<std::size_t>(rate) / 6;
    const std::size_t sound = sixth * 7 / 8;
    ASSERT_EQ(s.size(), 3 * sixth);
    const double expected[3] = {2093, 1047, 3520};
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE("note " + std::to_string(k + 1));
        const std::size_t begin = k * sixth;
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
        const double at = tonePower(s, begin, sound, f, rate);
        for (double neighbour : {f * std::pow(2.0, -1.0 / 12), f * std::pow(2.0, 1.0 / 12)})
            EXPECT_GT(at, 1000 * tonePower(s, begin, sound, neighbour, rate)) << neighbour;
        for (std::size_t other = 0; other < 3; ++other) {
            if (other == k) continue;
            EXPECT_GT(at, 1000 * tonePower(s, begin, sound, expected[other], rate));
        }
        EXPECT_NEAR(peakFrequency(s, begin, sound, f, rate), f, 0.75);
    }
}

// 16-bit little-endian samples from raw bytes.
inline std::vector<std::int16_t> samplesOf(const std::string& bytes) {
    std::vector<std::int16_t> out(bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto lo = static_cast<unsigned char>(bytes[2 * i]);
        const auto hi = static_cast<unsigned char>(bytes[2 * i + 1]);
        out[i] = static_cast<std::int16_t>(lo | (hi << 8));
    }
    return out;
}

}  // namespace korvanel::testing
