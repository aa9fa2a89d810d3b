/*
 * The menu chime: note strings parsed into notes, notes synthesised into
 * samples, samples played on an ALSA device.
 *
 * Note strings, case-insensitive, blanks ignored:
 *   Tn  tempo, 32..255 quarter notes a minute (120 at the start)
 *   Ln  length, 1..64: a note is 1/n of a whole note (4 at the start)
 *   On  octave, 0..6 (4 at the start); < and > go down and up one, within 0..6
 *   A..G  a note, then # or + (sharp) or - (flat), then an optional length
 *         for this note only, then dots
 *   Nn  note number 0..84 (1 is C of octave 0; 0 is a rest), then dots
 *   Pn, Rn  a pause of length n, then dots
 *   MN, ML, MS  notes sound for 7/8 (at the start), all or 3/4 of their
 *               length; MF and MB are accepted and change nothing
 * Each dot multiplies a length by 3/2. A value out of range leaves the
 * setting as it was; an unknown letter is skipped.
 *
 * Pitch: the octave-6 table below holds equal-tempered frequencies from
 * A = 7040 Hz, rounded to whole Hz (C = 4186). Octave n divides the table
 * value by 2^(6-n) and rounds to the nearest Hz, halves up. A sharp of B or a
 * flat of C moves into the next or previous octave, kept within 0..6.
 *
 * Playing never blocks longer than the samples last plus a short margin: the
 * device is opened and written without blocking, with a deadline. It fails
 * (false) only when nothing could be played, so the caller's fallback wait
 * never adds to a wait already made; once samples have sounded it returns
 * when the samples' length has passed, neither sooner nor much later.
 * ALSA's own error messages are kept off the terminal. libasound is loaded
 * when the chime first sounds, not at start-up; without it (or a function
 * used here) no device can be used, and playing fails with that reason.
 *
 * Process-wide: libasound and the functions taken from it (gAlsaLibrary,
 * gAlsa), loaded when the chime first sounds and kept for the rest of the
 * run.
 */
#include "console/chime.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "console/shared_library.h"

namespace korvanel {
namespace {

// Octave 6, C to B.
constexpr int kOctaveSix[12] = {4186, 4435, 4699, 4978, 5274, 5588,
                                5920, 6272, 6645, 7040, 7459, 7902};
// Semitone of A..G within the octave.
constexpr int kLetterSemitone[7] = {9, 11, 0, 2, 4, 5, 7};

constexpr double kFadeSeconds = 0.005;
constexpr double kAmplitude = 0.5 * 32767.0;
// How long past the samples' own length playing may take.
constexpr double kMarginSeconds = 0.3;
// How long a device may take to accept its first samples.
constexpr int kFirstWriteMs = 100;

struct Settings {
    int tempo = 120;
    int length = 4;
    int octave = 4;
    double soundFraction = 7.0 / 8.0;
};

struct Cursor {
    std::string_view text;
    std::size_t pos = 0;

    void skipBlanks() {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    }
    char peek() {
        skipBlanks();
        if (pos >= text.size()) return '\0';
        const char c = text[pos];
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    // A run of digits; -1 when there is none.
    long number() {
        skipBlanks();
        if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return -1;
        long n = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (n < 100000) n = n * 10 + (text[pos] - '0');
            ++pos;
        }
        return n;
    }
    double dots() {
        double factor = 1.0;
        while (peek() == '.') {
            factor *= 1.5;
            ++pos;
        }
        return factor;
    }
};

// The frequency of a semitone counted from C of octave 0.
int frequencyOf(int semitone) {
    semitone = std::clamp(semitone, 0, 6 * 12 + 11);
    const int octave = semitone / 12;
    const double hz = kOctaveSix[semitone % 12] / std::ldexp(1.0, 6 - octave);
    return static_cast<int>(std::floor(hz + 0.5));
}

double lengthSeconds(const Settings& s, int length, double dotFactor) {
    return 240.0 / (static_cast<double>(length) * s.tempo) * dotFactor;
}

void addNote(std::vector<Note>& notes, const Settings& s, int frequencyHz, double seconds) {
    Note n;
    n.frequencyHz = frequencyHz;
    n.soundSeconds = frequencyHz > 0 ? seconds * s.soundFraction : 0.0;
    n.silenceSeconds = seconds - n.soundSeconds;
    notes.push_back(n);
}

constexpr const char* kLibrary = "libasound.so.2";

// The libasound functions this module calls, resolved when first needed.
struct AlsaLibrary {
    decltype(&::snd_lib_error_set_handler) errorSetHandler;
    decltype(&::snd_pcm_close) pcmClose;
    decltype(&::snd_pcm_drain) pcmDrain;
    decltype(&::snd_pcm_drop) pcmDrop;
    decltype(&::snd_pcm_open) pcmOpen;
    decltype(&::snd_pcm_recover) pcmRecover;
    decltype(&::snd_pcm_set_params) pcmSetParams;
    decltype(&::snd_pcm_state) pcmState;
    decltype(&::snd_pcm_wait) pcmWait;
    decltype(&::snd_pcm_writei) pcmWritei;
    decltype(&::snd_strerror) strerror;
};

AlsaLibrary gAlsa;
SharedLibrary gAlsaLibrary{kLibrary, "the ALSA library", "libasound2"};

// Loads libasound on first use, unless it cannot be used.
Status loadAlsa() {
    return loadLibrary(gAlsaLibrary, [](auto need) {
        need("snd_lib_error_set_handler", gAlsa.errorSetHandler);
        need("snd_pcm_close", gAlsa.pcmClose);
        need("snd_pcm_drain", gAlsa.pcmDrain);
        need("snd_pcm_drop", gAlsa.pcmDrop);
        need("snd_pcm_open", gAlsa.pcmOpen);
        need("snd_pcm_recover", gAlsa.pcmRecover);
        need("snd_pcm_set_params", gAlsa.pcmSetParams);
        need("snd_pcm_state", gAlsa.pcmState);
        need("snd_pcm_wait", gAlsa.pcmWait);
        need("snd_pcm_writei", gAlsa.pcmWritei);
        need("snd_strerror", gAlsa.strerror);
    });
}

void silenceAlsaMessages(const char*, int, const char*, int, const char*, ...) {}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int millisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// How many samples the device took, and why not all of them.
struct Written {
    std::size_t count = 0;
    Status stopped;
};

// Writes the samples before the deadline. A device that takes nothing at
// first is given up on soon, so the caller's fallback still keeps the tune's
// time.
Written writeAll(snd_pcm_t* pcm, const std::vector<std::int16_t>& samples,
                 Clock::time_point deadline) {
    const Clock::time_point firstDeadline =
        std::min(deadline, Clock::now() + std::chrono::milliseconds(kFirstWriteMs));
    std::size_t done = 0;
    while (done < samples.size()) {
        const snd_pcm_sframes_t n =
            gAlsa.pcmWritei(pcm, samples.data() + done, samples.size() - done);
        if (n >= 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n == -EAGAIN) {
            if (Clock::now() >= (done == 0 ? firstDeadline : deadline))
                return {done, Failure::because("the sound device stopped taking samples")};
            gAlsa.pcmWait(pcm, std::min(millisecondsLeft(deadline), 50));
            continue;
        }
        if (n == -EINTR) continue;
        if (gAlsa.pcmRecover(pcm, static_cast<int>(n), 1) < 0) {
            return {done, Failure::because(std::string("the sound device failed: ") +
                                           gAlsa.strerror(static_cast<int>(n)))};
        }
    }
    return {done, Status::done()};
}

// Waits until the device has sounded what it holds, or the deadline passes.
void drainBefore(snd_pcm_t* pcm, Clock::time_point deadline) {
    const int rc = gAlsa.pcmDrain(pcm);
    if (rc != -EAGAIN) return;  // drained, or nothing more to wait for
    while (gAlsa.pcmState(pcm) == SND_PCM_STATE_DRAINING && Clock::now() < deadline) {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min(millisecondsLeft(deadline), 10)));
    }
}

}  // namespace

std::vector<Note> parseTune(std::string_view tune) {
    std::vector<Note> notes;
    Settings s;
    Cursor c{tune, 0};
    for (char ch = c.peek(); ch != '\0'; ch = c.peek()) {
        ++c.pos;
        if (ch >= 'A' && ch <= 'G') {
            int semitone = s.octave * 12 + kLetterSemitone[ch - 'A'];
            const char accidental = c.peek();
            if (accidental == '#' || accidental == '+') {
                ++semitone;
                ++c.pos;
            } else if (accidental == '-') {
                --semitone;
                ++c.pos;
            }
            int length = s.length;
            const long n = c.number();
            if (n >= 1 && n <= 64) length = static_cast<int>(n);
            addNote(notes, s, frequencyOf(semitone), lengthSeconds(s, length, c.dots()));
        } else if (ch == 'N') {
            const long n = c.number();
            const double dots = c.dots();
            if (n < 0 || n > 84) continue;
            addNote(notes, s, n == 0 ? 0 : frequencyOf(static_cast<int>(n) - 1),
                    lengthSeconds(s, s.length, dots));
        } else if (ch == 'P' || ch == 'R') {
            const long n = c.number();
            const double dots = c.dots();
            if (n < 1 || n > 64) continue;
            addNote(notes, s, 0, lengthSeconds(s, static_cast<int>(n), dots));
        } else if (ch == 'L') {
            const long n = c.number();
            if (n >= 1 && n <= 64) s.length = static_cast<int>(n);
        } else if (ch == 'O') {
            const long n = c.number();
            if (n >= 0 && n <= 6) s.octave = static_cast<int>(n);
        } else if (ch == 'T') {
            const long n = c.number();
            if (n >= 32 && n <= 255) s.tempo = static_cast<int>(n);
        } else if (ch == '<') {
            s.octave = std::max(0, s.octave - 1);
        } else if (ch == '>') {
            s.octave = std::min(6, s.octave + 1);
        } else if (ch == 'M') {
            const char mode = c.peek();
            if (mode == 'N') s.soundFraction = 7.0 / 8.0;
            if (mode == 'L') s.soundFraction = 1.0;
            if (mode == 'S') s.soundFraction = 3.0 / 4.0;
            if (mode == 'N' || mode == 'L' || mode == 'S' || mode == 'F' || mode == 'B') ++c.pos;
        }
    }
    return notes;
}

double tuneSeconds(const std::vector<Note>& notes) {
    double t = 0;
    for (const Note& n : notes) t += n.soundSeconds + n.silenceSeconds;
    return t;
}

std::vector<std::int16_t> synthesise(const std::vector<Note>& notes, int sampleRate) {
    std::vector<std::int16_t> out;
    if (sampleRate <= 0) return out;
    const double rate = sampleRate;
    // Note boundaries are placed on the running time so rounding never adds up.
    double t = 0;
    for (const Note& n : notes) {
        const auto begin = static_cast<std::size_t>(std::llround(t * rate));
        const auto soundEnd = static_cast<std::size_t>(std::llround((t + n.soundSeconds) * rate));
        t += n.soundSeconds + n.silenceSeconds;
        const auto end = static_cast<std::size_t>(std::llround(t * rate));
        out.resize(end, 0);
        if (n.frequencyHz <= 0 || n.frequencyHz * 2 >= sampleRate || soundEnd <= begin) continue;
        const std::size_t count = soundEnd - begin;
        const double fade = std::min(kFadeSeconds * rate, count / 3.0);
        const double step = 2.0 * std::numbers::pi * n.frequencyHz / rate;
        for (std::size_t i = 0; i < count; ++i) {
            double gain = 1.0;
            const double fromEdge = std::min<double>(i, count - 1 - i);
            if (fromEdge < fade) gain = 0.5 - 0.5 * std::cos(std::numbers::pi * fromEdge / fade);
            out[begin + i] = static_cast<std::int16_t>(
                std::lround(kAmplitude * gain * std::sin(step * static_cast<double>(i))));
        }
    }
    return out;
}

Status playSamples(const std::vector<std::int16_t>& samples, int sampleRate,
                   const std::string& device) {
    if (sampleRate <= 0) return Failure::because("no sample rate");
    if (Status loaded = loadAlsa(); !loaded) return loaded;
    gAlsa.errorSetHandler(silenceAlsaMessages);  // keep ALSA off the screen
    const std::string name = device.empty() ? "default" : device;
    const Clock::time_point start = Clock::now();
    const double length = static_cast<double>(samples.size()) / sampleRate;

    snd_pcm_t* pcm = nullptr;
    int rc = gAlsa.pcmOpen(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (rc < 0) return Failure::because("no sound device \"" + name + "\": " + gAlsa.strerror(rc));
    rc = gAlsa.pcmSetParams(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                            static_cast<unsigned>(sampleRate), 1, 100000);
    if (rc < 0) {
        gAlsa.pcmClose(pcm);
        return Failure::because("the sound device \"" + name +
                                "\" cannot play: " + gAlsa.strerror(rc));
    }

    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(length + kMarginSeconds));
    const Written written = writeAll(pcm, samples, deadline);
    if (written.count == samples.size()) drainBefore(pcm, deadline);
    gAlsa.pcmDrop(pcm);
    gAlsa.pcmClose(pcm);
    if (written.count == 0 && !samples.empty()) return written.stopped;

    // Once anything has sounded the caller waits exactly the samples' length
    // here, even from a device that takes samples faster than it sounds them
    // or one that failed part way.
    const double left = length - secondsSince(start);
    if (left > 0) std::this_thread::sleep_for(std::chrono::duration<double>(left));
    return Status::done();
}

}  // namespace korvanel
