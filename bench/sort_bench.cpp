/*
 * Benchmarks of the two sorts of 750 entries, by title and by tape volume,
 * against the exchange passes on the same lines (target: at least 30 times
 * faster). Each iteration starts both from the table as a start-up loads it
 * from the same unsorted file, and the first checks that both give the same
 * order.
 */
#include <string>
#include <vector>

#include "bench_support.h"
#include "catalogue/catalogue.h"
#include "editing/editing.h"
#include "editing/sorting.h"
#include "menu/session.h"
#include "support/exchange_sorts.h"

namespace korvanel::bench {

namespace {

// The table as a start-up leaves it: the fixture file freshly loaded.
void loadTable(const std::string& file) {
    testing::resetState();
    loadFromBytes(session().table, file);
}

std::vector<std::string> tableLines() {
    std::vector<std::string> lines;
    for (int i = 0; i < session().table.lineCount; ++i)
        lines.emplace_back(session().table.Catalogue[i].line);
    return lines;
}

void sortFullTable(benchmark::State& st, void (*sort)(Table&), void (*exchange)()) {
    testing::installScriptedTerminal();
    const std::string file = fixtureFile(kFullEntries, 0);
    Pair pair;
    bool checked = false;
    for (auto _ : st) {
        loadTable(file);
        std::vector<std::string> unsorted;
        if (!checked) unsorted = tableLines();
        const std::int64_t subject = timeOf([sort] { sort(session().table); });
        std::vector<std::string> sorted;
        if (!checked) sorted = tableLines();
        loadTable(file);
        const std::int64_t baseline = timeOf(exchange);
        if (!checked) {
            checked = true;
            if (sorted != tableLines() || sorted == unsorted) {
                st.SkipWithError(
                    "the sort left the table as it was or differs from the exchange passes");
                return;
            }
        }
        pair.subject.push_back(subject);
        pair.baseline.push_back(baseline);
        st.SetIterationTime(static_cast<double>(subject) / 1e9);
    }
    reportPair(st, pair, Goal::AtLeast, 30.0);
}

BENCHMARK_CAPTURE(sortFullTable, by_title, sortByTitle, testing::sortByTitleExchange)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(sortFullTable, by_volume, sortByVolume, testing::sortByVolumeExchange)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace korvanel::bench
