/*
 * Benchmarks of the reports of options 1 to 5 over 750 entries, each sent to
 * a report file as option 6 would send it: the file is opened, the report
 * runs with its prompt, header, record lines, legend and form feed, and the
 * final page pause takes a queued key.
 *
 * Baseline, timed alternately in the same loop: writing the same bytes to a
 * file with one write. Target for the full list: at most 3 times that; the
 * searches are reported beside it.
 */
#include <stdexcept>
#include <string>

#include "bench_support.h"
#include "catalogue/catalogue.h"
#include "catalogue/fileops.h"
#include "catalogue/save.h"
#include "console/console.h"
#include "menu/session.h"
#include "reports/channel.h"
#include "reports/searches.h"

namespace korvanel::bench {

namespace {

constexpr const char* kReportFile = "report.txt";

// One run of the report to the report file, from opening it to the key that
// ends the final pause.
void runToFile(int option, void (*report)(Session&), const char* searchText) {
    Session& s = session();
    static_cast<void>(channel::end());
    s.MenuChoice = option;
    s.titlePageCount = 1;
    s.codePageCount = 1;
    s.ratingPageCount = 1;
    s.volumePageCount = 1;
    testing::scripted().keys.clear();
    if (searchText != nullptr) testing::typeLine(searchText);
    testing::typeText(" ");
    s.reports.deviceName.assign(1, '3');
    if (!channel::open(kReportFile)) throw std::runtime_error("cannot open the report file");
    report(s);
}

void reportToFile(benchmark::State& st, int option, void (*report)(Session&),
                  const char* searchText, bool hasTarget) {
    testing::TempDir dir(benchParent());
    testing::installScriptedTerminal();
    writeWholeFile(kCatalogueFile, fixtureFile(kFullEntries, 0));
    Session& s = session();
    s.reports.deviceName = "SCRN:";
    channel::openScreen();
    benchmark::DoNotOptimize(loadCatalogue(session().table).ok());
    std::string bytes;
    try {
        runToFile(option, report, searchText);
        bytes = readWholeFile(kReportFile);
    } catch (const std::exception& e) {
        st.SkipWithError(e.what());
        return;
    } catch (const RestartRequest&) {
        st.SkipWithError("the report restarted the program");
        return;
    } catch (const testing::ScriptExhausted&) {
        st.SkipWithError("the report waited for a key none was queued for");
        return;
    }
    if (bytes.empty() || !channel::onScreen() || !testing::scripted().keys.empty()) {
        st.SkipWithError("the report did not end as a report to a file should");
        return;
    }
    Pair pair;
    for (auto _ : st) {
        const std::int64_t subject = timeOf([&] { runToFile(option, report, searchText); });
        const std::int64_t baseline = timeOf([&] { writeWholeFile("baseline.txt", bytes); });
        pair.subject.push_back(subject);
        pair.baseline.push_back(baseline);
        st.SetIterationTime(static_cast<double>(subject) / 1e9);
    }
    if (readWholeFile(kReportFile) != bytes) {
        st.SkipWithError("the report file changed between runs");
        return;
    }
    st.counters["report_bytes"] = static_cast<double>(bytes.size());
    if (hasTarget) {
        reportPair(st, pair, Goal::AtMost, 3.0);
    } else {
        reportPair(st, pair);
    }
}

// The reports as the menu runs them.
void titleReport(Session& s) {
    searchByTitle(s.table, s.titlePageCount);
}
void volumeReport(Session& s) {
    searchByVolume(s.table, s.volumePageCount);
}
void codeReport(Session& s) {
    searchByCode(s.table, s.codePageCount);
}
void ratingReport(Session& s) {
    searchByRating(s.table, s.ratingPageCount);
}
void listReport(Session& s) {
    listAllEntries(s.table);
}

BENCHMARK_CAPTURE(reportToFile, title_the, 1, titleReport, "the", false)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(reportToFile, volume_7, 2, volumeReport, "7", false)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(reportToFile, code_dr, 3, codeReport, "dr", false)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(reportToFile, rating_pg, 4, ratingReport, "pg", false)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(reportToFile, full_list, 5, listReport, nullptr, true)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace korvanel::bench
