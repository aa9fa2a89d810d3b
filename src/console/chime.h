/*
 * The menu chime: a note string turned into notes, notes into samples, and
 * samples played through the sound system.
 *
 * Note strings use the classic music macro letters: Ln length, On octave,
 * A-G notes (with # + - accidentals), < and > octave down/up, Tn tempo,
 * Pn/Rn pauses. Octave 6 has C at 4186 Hz; octave n divides by 2^(6-n),
 * rounded to the nearest Hz, halves up. At tempo 120 a note of length L lasts
 * (4/L) * 0.5 s, sounding for 7/8 of it.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"

namespace korvanel {

struct Note {
    int frequencyHz = 0;        // 0: a rest
    double soundSeconds = 0;    // the tone
    double silenceSeconds = 0;  // the gap after it
};

std::vector<Note> parseTune(std::string_view tune);
double tuneSeconds(const std::vector<Note>& notes);
// 16-bit mono samples of the notes, with short fades against clicks.
std::vector<std::int16_t> synthesise(const std::vector<Note>& notes, int sampleRate);

// Plays samples on an ALSA device and returns when they have sounded; a
// failure when the device cannot be used (once anything has sounded, the
// playing is done, however much of it). Never blocks longer than the samples
// last plus a small margin.
Status playSamples(const std::vector<std::int16_t>& samples, int sampleRate,
                   const std::string& device);

}  // namespace korvanel
