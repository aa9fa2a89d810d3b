/*
 * Benchmarks of the two sorts of 750 entries, by title and by tape volume,
 * against the exchange passes on the same lines (target: at least 30 times
 * faster). Each iteration starts both from the same unsorted table, and the
 * first checks that both give the same order.
 */
#include <string>
#include <vector>

#include "bench_support.h"
#include "editing/editing.h"
#include "editing/sorting.h"
#include "state.h"

namespace korvanel::bench {

namespace {

// Puts the sentinel line and the fixture's lines back into the table.
void fillTable(const std::vector<std::string>& lines) {
    ProgramState& s = state();
    s.Catalogue[0].line = kSentinelLine;
    for (std::size_t i = 0; i < lines.size(); ++i) s.Catalogue[i + 1].line = lines[i];
    s.lineCount = static_cast<int>(lines.size()) + 1;
}

std::vector<std::string> tableLines() {
    std::vector<std::string> lines;
    for (int i = 0; i < state().lineCount; ++i) lines.push_back(state().Catalogue[i].line);
    return lines;
}

void sortFullTable(benchmark::State& st, void (*sort)(), void (*exchange)()) {
    installQuietConsole();
    const std::vector<std::string> lines = fixtureRecordLines(kFullEntries);
    Pair pair;
    bool checked = false;
    for (auto _ : st) {
        fillTable(lines);
        const std::int64_t subject = timeOf(sort);
        std::vector<std::string> sorted;
        if (!checked) sorted = tableLines();
        fillTable(lines);
        const std::int64_t baseline = timeOf(exchange);
        if (!checked) {
            checked = true;
            if (sorted != tableLines()) {
                st.SkipWithError("the sort and the exchange passes give different orders");
                return;
            }
        }
        pair.subject.push_back(subject);
        pair.baseline.push_back(baseline);
        st.SetIterationTime(static_cast<double>(subject) / 1e9);
    }
    reportPair(st, pair, Goal::AtLeast, 30.0);
}

BENCHMARK_CAPTURE(sortFullTable, by_title, sortByTitle, sortByTitleExchange)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(sortFullTable, by_volume, sortByVolume, sortByVolumeExchange)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace korvanel::bench
