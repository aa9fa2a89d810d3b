/*
 * The benchmarks' fixture, working directories and paired timing (see
 * bench_support.h).
 *
 * fsync and fdatasync are defined here over the raw system calls, so the
 * program's own calls into them (linked from the static library) come here
 * and their time is added up.
 */
#include "bench_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

// Atomic so that flushes on different threads add up without losing one. It is never reset, so a
// caller takes the difference of two readings, as saveFullCatalogue does around each timed call.
std::atomic<std::int64_t> gSyncNanoseconds{0};

// Runs one flushing system call and adds its time to the total.
int timedSync(long number, int fd) {
    const auto start = korvanel::bench::Clock::now();
    // The raw call is needed here: calling fsync by name would come back to the definition below
    // and recurse without end.
    const long result = syscall(number, fd);
    const auto end = korvanel::bench::Clock::now();
    gSyncNanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
    return static_cast<int>(result);
}

}  // namespace

// The ::fsync in writeFile resolves to this definition too, so a baseline's flush is counted the
// same way as the program's own.
extern "C" int fsync(int fd) {
    return timedSync(SYS_fsync, fd);
}
extern "C" int fdatasync(int fd) {
    return timedSync(SYS_fdatasync, fd);
}

namespace korvanel::bench {

namespace {

// A small generator of its own, so the fixture never depends on the library.
struct Lcg {
    std::uint64_t s;
    std::uint32_t next() {
        // Unsigned 64-bit arithmetic wraps modulo 2^64 by definition, so one seed gives the same
        // sequence on every machine.
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        // Keeps the top 31 bits, since the low bits of such a generator repeat after short
        // periods.
        return static_cast<std::uint32_t>(s >> 33);
    }
    // Gives 0 to n - 1. n must be above 0, or the remainder divides by zero.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
};

// Each code must stay two characters wide, because fixtureRecordLines cuts titles out at a fixed
// offset. Changing the order or number of codes changes the fixture, and so the figures measured
// on it.
constexpr std::array<const char*, 12> kCodes = {"CM", "CD", "DR", "AV", "FA", "SF",
                                                "HL", "ED", "HM", "CH", "TH", "MU"};
constexpr std::array<const char*, 48> kWords = {
    "Night",  "Summer", "Return",   "Empire", "Star",    "Island",    "River",    "Road",
    "Kings",  "Lost",   "City",     "Dark",   "Last",    "Secret",    "Garden",   "Winter",
    "Ghost",  "Train",  "Mountain", "Castle", "Heart",   "Storm",     "Wild",     "Blue",
    "Silver", "Long",   "Great",    "Little", "Journey", "Holiday",   "Family",   "Music",
    "Dragon", "Forest", "Ocean",    "Moon",   "Fire",    "Christmas", "Birthday", "Wedding",
    "alien",  "zulu",   "mystery",  "comedy", "Sea",     "Treasure",  "Valley",   "Home"};

// Each draw advances the shared generator, so adding, dropping or reordering one changes this
// title and the records after it. The first roll gives "The " for 0 to 2, "A " for 3 and no
// article for 4 to 9.
std::string makeTitle(Lcg& g) {
    std::string title;
    const int roll = g.below(10);
    if (roll < 3)
        title = "The ";
    else if (roll == 3)
        title = "A ";
    const int words = 1 + g.below(4);
    for (int w = 0; w < words; ++w) {
        // The draw is made only between words: one join in six is " of the ", the others a single
        // space.
        if (w > 0) title += g.below(6) == 0 ? " of the " : " ";
        title += kWords[static_cast<std::size_t>(g.below(static_cast<int>(kWords.size())))];
    }
    // One title in eight ends in a number from 2 to 4.
    if (g.below(8) == 0) {
        title.push_back(' ');
        title.push_back(static_cast<char>('2' + g.below(3)));
    }
    return title;
}

// Right-aligns the volume in three columns: 7 becomes "  7" and 42 becomes " 42". A number above
// 999 would widen the field, but the caller draws 1 to 300.
std::string volumeField(int volume) {
    std::string v = std::to_string(volume);
    while (v.size() < 3) v.insert(v.begin(), ' ');
    return v;
}

}  // namespace

std::vector<std::string> fixtureRecordLines(int count) {
    // Every call starts again from the same seed and count only ends the loop, so a shorter
    // fixture is the exact beginning of a longer one.
    Lcg g{20240607};
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::string title;
        // Every 20th entry repeats an earlier title, as home collections do.
        if (i > 0 && i % 20 == 0) {
            const std::string& earlier = lines[static_cast<std::size_t>(g.below(i))];
            // Skips the three volume, two code and one rating characters: "  7SF3Alien" gives
            // "Alien". The minimum keeps substr from throwing on a shorter line.
            title = earlier.substr(std::min<std::size_t>(6, earlier.size()));
        } else {
            title = makeTitle(g);
        }
        // Volume, code and rating are drawn in separate statements to fix their order; within one
        // expression the compiler could choose it.
        const int volume = 1 + g.below(300);
        const char* code =
            kCodes[static_cast<std::size_t>(g.below(static_cast<int>(kCodes.size())))];
        const char rating = static_cast<char>('0' + g.below(6));
        lines.push_back(volumeField(volume) + code + rating + title);
    }
    return lines;
}

std::string fixtureFile(int entries, int extraLines) {
    std::string bytes = std::string(kSentinelLine) + "\r\n";
    for (const std::string& line : fixtureRecordLines(entries + extraLines)) {
        bytes += line;
        bytes += "\r\n";
    }
    return bytes;
}

std::filesystem::path benchParent() {
    const char* base = std::getenv("KORVANEL_BENCH_DIR");
    return base != nullptr && *base != '\0' ? std::filesystem::path(base)
                                            : std::filesystem::current_path();
}

std::string readWholeFile(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error(std::string("open: ") + std::strerror(errno));
    struct stat st {};
    ::fstat(fd, &st);
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    // One read may return fewer bytes than asked for, so reading goes on from where the last one
    // stopped.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    // Drops the zero-filled tail if the file gave fewer bytes than its reported size.
    bytes.resize(got);
    ::close(fd);
    return bytes;
}

namespace {

// Opens, writes the bytes with one write, optionally flushes, and closes.
void writeFile(const char* path, std::string_view bytes, bool sync) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error(std::string("open: ") + std::strerror(errno));
    // A failed write returns -1, which differs from any size, so failures and partial writes both
    // throw.
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("short write");
    if (sync) ::fsync(fd);
    ::close(fd);
}

}  // namespace

void writeWholeFile(const char* path, std::string_view bytes) {
    writeFile(path, bytes, false);
}
void writeAndSyncFile(const char* path, std::string_view bytes) {
    writeFile(path, bytes, true);
}

std::int64_t syncNanoseconds() {
    return gSyncNanoseconds.load();
}

// Takes a copy because nth_element reorders the samples.
double median(std::vector<std::int64_t> samples) {
    if (samples.empty()) return 0;
    const std::size_t mid = samples.size() / 2;
    // Only the middle element needs its sorted place; those before it are no larger, which the
    // even case relies on. For 4, 1, 3, 2 it puts 3 at index 2, the largest before it is 2, and
    // the median is 2.5.
    std::nth_element(samples.begin(), samples.begin() + static_cast<long>(mid), samples.end());
    double m = static_cast<double>(samples[mid]);
    if (samples.size() % 2 == 0) {
        const auto below =
            std::max_element(samples.begin(), samples.begin() + static_cast<long>(mid));
        m = (m + static_cast<double>(*below)) / 2;
    }
    return m;
}

namespace {

// The format is chosen before rounding: 1.234 gives "1.23", 12.34 gives "12.3", but 9.999 gives
// "10.00".
std::string figure(double value) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), value < 10 ? "%.2f" : "%.1f", value);
    return text.data();
}

}  // namespace

void reportPair(benchmark::State& state, const Pair& pair, Goal goal, double target) {
    const double subject = median(pair.subject) / 1000.0;
    const double baseline = median(pair.baseline) / 1000.0;
    // With AtLeast, a subject of 10 us against a baseline of 300 us gives 30. The pair needs
    // samples: two empty lists give 0 / 0, which is not a number and meets no target.
    const double ratio = goal == Goal::AtMost ? subject / baseline : baseline / subject;
    const bool met = goal == Goal::AtMost ? ratio <= target : ratio >= target;
    state.counters["subject_us"] = subject;
    state.counters["baseline_us"] = baseline;
    state.counters["ratio"] = ratio;
    state.counters["target"] = target;
    state.counters["met"] = met ? 1 : 0;
    const char* sense = goal == Goal::AtMost ? "<=" : ">=";
    const char* name = goal == Goal::AtMost ? "ratio " : "speed-up ";
    state.SetLabel(name + figure(ratio) + " (target " + sense + " " + figure(target) + ", " +
                   (met ? "met" : "MISSED") + "); medians " + figure(subject) + " us vs " +
                   figure(baseline) + " us");
}

void reportWithin(benchmark::State& state, const Pair& pair, double targetUs, double items) {
    const double subject = median(pair.subject) / 1000.0;
    const double baseline = median(pair.baseline) / 1000.0;
    // Only the subject's time is judged, and strictly: a median equal to the target is a miss. The
    // baseline is there for comparison.
    const bool met = subject < targetUs;
    state.counters["subject_us"] = subject;
    state.counters["baseline_us"] = baseline;
    state.counters["ratio"] = subject / baseline;
    state.counters["target"] = targetUs;
    state.counters["met"] = met ? 1 : 0;
    // items must not be 0. A subject of 50,000 us over 30,001 items gives about 1.67.
    state.counters["us_per_item"] = subject / items;
    state.SetLabel(figure(subject) + " us (target < " + figure(targetUs) + " us, " +
                   (met ? "met" : "MISSED") + "), " + figure(subject / items) +
                   " us an item; baseline " + figure(baseline) + " us, ratio " +
                   figure(subject / baseline));
}

// Sets no target or met counter, so an untargeted benchmark cannot be read as passed or missed.
void reportPair(benchmark::State& state, const Pair& pair) {
    const double subject = median(pair.subject) / 1000.0;
    const double baseline = median(pair.baseline) / 1000.0;
    state.counters["subject_us"] = subject;
    state.counters["baseline_us"] = baseline;
    state.counters["ratio"] = subject / baseline;
    state.SetLabel("ratio " + figure(subject / baseline) + "; medians " + figure(subject) +
                   " us vs " + figure(baseline) + " us");
}

}  // namespace korvanel::bench
