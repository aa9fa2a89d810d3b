/*
 * Benchmark of typing ahead: 30,000 bytes waiting at a line input (and the
 * Enter behind them) taken through the real terminal backend on a
 * pseudo-terminal, from the start of the input to the end of the draw that
 * follows it. Target: under 50 ms, about 1.7 us a key.
 *
 * The terminal holds only some KB unread, so the bytes are typed from a
 * thread: it fills the terminal before the clock starts and types the rest
 * while the input runs.
 * Baseline, timed alternately the same way: reading the same bytes from the
 * terminal with plain reads.
 */
#include <unistd.h>

#include <string>

#include "bench_support.h"
#include "console/console.h"
#include "console/terminal.h"
#include "support/pseudo_terminal.h"

namespace korvanel::bench {

namespace {

constexpr std::size_t kTypedBytes = 30000;
constexpr double kTargetUs = 50000;

// Types the paste and its Enter, and gives the typing time to fill the
// terminal's buffer.
void typeAhead(testing::PseudoTerminal& pty) {
    pty.typeInBackground(std::string(kTypedBytes, 'a') + "\r");
    usleep(20000);
}

void typedAheadIntoALine(benchmark::State& st) {
    testing::PseudoTerminal pty;
    Result<Backend> backend = terminal::startOn(pty.slave, pty.slave, "xterm-256color");
    if (!backend) {
        st.SkipWithError(backend.message().c_str());
        return;
    }
    setBackend(std::move(*backend));
    Pair pair;
    bool taken = true;
    for (auto _ : st) {
        setColours(14, 1);
        clearScreen();
        moveCursor(10, 10);
        typeAhead(pty);
        std::string line;
        const std::int64_t subject = timeOf([&] {
            line = readLine("Type in search string for title...");
            present();
        });
        pty.waitTyped();
        taken = taken && line == std::string(255, 'a');

        typeAhead(pty);
        const std::int64_t baseline = timeOf([&] {
            char buf[4096];
            for (;;) {
                const ssize_t n = read(pty.slave, buf, sizeof buf);
                if (n <= 0 || buf[n - 1] == '\r') break;
            }
        });
        pty.waitTyped();
        pair.subject.push_back(subject);
        pair.baseline.push_back(baseline);
        st.SetIterationTime(static_cast<double>(subject) / 1e9);
    }
    terminal::stop();
    if (!taken) {
        st.SkipWithError("the line input did not take the typed line");
        return;
    }
    reportWithin(st, pair, kTargetUs, static_cast<double>(kTypedBytes + 1));
}

BENCHMARK(typedAheadIntoALine)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace korvanel::bench
