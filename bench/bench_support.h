/*
 * Shared pieces of the benchmarks: a fixed catalogue of 750 made-up entries,
 * a working directory of their own, and the paired timing that sets every
 * benchmark's ratio against its baseline. The program runs against the
 * tests' scripted terminal (no terminal, a key queue, a fake clock).
 *
 * Rules kept here:
 *  - the fixture is the same on every run and every machine (its own
 *    generator, no library distributions);
 *  - a subject and its baseline are timed alternately in the same loop, on
 *    the same files, and compared by their medians;
 *  - time spent in fsync and fdatasync is counted apart, so a save's flush
 *    to disk can be told from the rest of its work.
 */
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/scripted_terminal.h"

namespace korvanel::bench {

constexpr int kFullEntries = 750;

// The record lines of the fixture's first `count` entries, without line ends.
std::vector<std::string> fixtureRecordLines(int count);
// A whole catalogue file: the sentinel line, `entries` record lines and
// `extraLines` further record lines, every line ended by CR LF.
std::string fixtureFile(int entries, int extraLines);

// Where the benchmarks make their working directories: $KORVANEL_BENCH_DIR,
// else the current directory, so that the file system measured is the one
// the program would use (testing::TempDir makes one there).
std::filesystem::path benchParent();

// Baselines: the plainest way to do the same file work.
std::string readWholeFile(const char* path);
void writeWholeFile(const char* path, std::string_view bytes);
void writeAndSyncFile(const char* path, std::string_view bytes);

// Nanoseconds spent in fsync and fdatasync since the program started.
std::int64_t syncNanoseconds();

using Clock = std::chrono::steady_clock;

// Nanoseconds one call of f takes.
template <typename F>
std::int64_t timeOf(F&& f) {
    const auto start = Clock::now();
    f();
    const auto end = Clock::now();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
}

double median(std::vector<std::int64_t> samples);

// Per-iteration samples of a subject and its baseline.
struct Pair {
    std::vector<std::int64_t> subject;
    std::vector<std::int64_t> baseline;
};

enum class Goal { AtMost, AtLeast };

// Sets the counters subject_us, baseline_us, ratio (subject over baseline),
// target and met, and a label that spells them out. For Goal::AtLeast the
// ratio is baseline over subject (a speed-up).
void reportPair(benchmark::State& state, const Pair& pair, Goal goal, double target);
// The same without a target: figures only.
void reportPair(benchmark::State& state, const Pair& pair);
// For a target in time: the counters of reportPair (target in microseconds,
// met when the subject's median is under it), and the time per item.
void reportWithin(benchmark::State& state, const Pair& pair, double targetUs, double items);

}  // namespace korvanel::bench
