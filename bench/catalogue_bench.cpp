/*
 * Benchmarks of the catalogue store: loading a full catalogue file with its
 * derived columns, and saving 750 entries with everything that makes the
 * save safe.
 *
 * Baselines, timed alternately in the same loop:
 *  - load: reading the same file's bytes into one string (target: at most 3
 *    times that);
 *  - save: writing the same bytes to one file with one write and an fsync
 *    (target: at most 2 times that). The time spent in fsync is reported
 *    apart from the rest, for the save and for its baseline.
 */
#include <string>
#include <vector>

#include "bench_support.h"
#include "catalogue/catalogue.h"
#include "catalogue/fileops.h"
#include "catalogue/save.h"
#include "console/console.h"
#include "menu/session.h"

namespace korvanel::bench {

namespace {

// Loads a file of 750 entries and `extraLines` lines beyond them.
void loadFullFile(benchmark::State& st, int extraLines) {
    testing::TempDir dir(benchParent());
    testing::installScriptedTerminal();
    writeWholeFile(kCatalogueFile, fixtureFile(kFullEntries, extraLines));
    Pair pair;
    for (auto _ : st) {
        testing::resetState();
        const std::int64_t subject =
            timeOf([] { benchmark::DoNotOptimize(loadCatalogue(session().table).ok()); });
        std::string bytes;
        const std::int64_t baseline = timeOf([&] {
            bytes = readWholeFile(kCatalogueFile);
            benchmark::DoNotOptimize(bytes.data());
        });
        pair.subject.push_back(subject);
        pair.baseline.push_back(baseline);
        st.SetIterationTime(static_cast<double>(subject) / 1e9);
    }
    const Table& s = session().table;
    if (s.lineCount != kSlotCount || s.Catalogue[kLastSlot].title.empty()) {
        st.SkipWithError("the load did not fill 751 slots and their columns");
        return;
    }
    st.counters["file_bytes"] = static_cast<double>(readWholeFile(kCatalogueFile).size());
    reportPair(st, pair, Goal::AtMost, 3.0);
}

BENCHMARK_CAPTURE(loadFullFile, lines_751, 0)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(loadFullFile, lines_800, 49)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Saves 750 entries over the existing file, fsync included.
void saveFullCatalogue(benchmark::State& st) {
    testing::TempDir dir(benchParent());
    testing::installScriptedTerminal();
    const std::string file = fixtureFile(kFullEntries, 0);
    writeWholeFile(kCatalogueFile, file);
    benchmark::DoNotOptimize(loadCatalogue(session().table).ok());
    const std::string bytes = catalogueBytes(session().table);
    Pair pair;
    std::vector<std::int64_t> saveSync;
    std::vector<std::int64_t> baselineSync;
    std::vector<std::int64_t> saveRest;
    std::vector<std::int64_t> baselineRest;
    for (auto _ : st) {
        bool saved = false;
        const std::int64_t sync0 = syncNanoseconds();
        const std::int64_t subject = timeOf([&] { saved = saveCatalogue(session().table).ok(); });
        const std::int64_t sync1 = syncNanoseconds();
        const std::int64_t baseline = timeOf([&] { writeAndSyncFile("baseline.dat", bytes); });
        const std::int64_t sync2 = syncNanoseconds();
        if (!saved) {
            st.SkipWithError("saveCatalogue reported a failure");
            return;
        }
        pair.subject.push_back(subject);
        pair.baseline.push_back(baseline);
        saveSync.push_back(sync1 - sync0);
        saveRest.push_back(subject - (sync1 - sync0));
        baselineSync.push_back(sync2 - sync1);
        baselineRest.push_back(baseline - (sync2 - sync1));
        st.SetIterationTime(static_cast<double>(subject) / 1e9);
    }
    if (readWholeFile(kCatalogueFile) != file) {
        st.SkipWithError("the saved file differs from the one loaded");
        return;
    }
    st.counters["save_fsync_us"] = median(saveSync) / 1000.0;
    st.counters["save_rest_us"] = median(saveRest) / 1000.0;
    st.counters["baseline_fsync_us"] = median(baselineSync) / 1000.0;
    st.counters["baseline_rest_us"] = median(baselineRest) / 1000.0;
    reportPair(st, pair, Goal::AtMost, 2.0);
}

BENCHMARK(saveFullCatalogue)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The save's work in memory alone: the bytes of 750 entries.
void saveBytesOnly(benchmark::State& st) {
    testing::TempDir dir(benchParent());
    testing::installScriptedTerminal();
    writeWholeFile(kCatalogueFile, fixtureFile(kFullEntries, 0));
    benchmark::DoNotOptimize(loadCatalogue(session().table).ok());
    for (auto _ : st) {
        std::string bytes = catalogueBytes(session().table);
        benchmark::DoNotOptimize(bytes.data());
    }
}

BENCHMARK(saveBytesOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace korvanel::bench
