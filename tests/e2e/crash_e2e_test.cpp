/*
 * Crash runs: the built program, in a real terminal, is killed with SIGKILL
 * at random moments of a save, many times, and the catalogue must survive
 * every one: right after the kill "videos.dat" (or, when a save left only
 * the backup, "viddat.bak") holds the complete old or the complete new
 * catalogue, and after the next start-up "videos.dat" holds it byte for byte.
 * The history is on, as it is by default: every version in it is the whole
 * old catalogue, and a save that finished kept it. Half the runs keep the
 * history on another file system (a folder of /dev/shm mounted on the
 * history folder, as root; the history refuses a folder that is a link),
 * where the old file cannot be linked and is copied, so that kills land in
 * the copy too.
 *
 * The catalogue holds 750 entries and, after its 751st line, a long tail of
 * further lines that a save writes back unchanged, so that writing and
 * flushing the new file lasts long enough for random kills to land inside
 * it. Each run sorts by title or deletes an entry. The moment of the kill is
 * random: a delay after the key that starts the save (drawn from the length
 * of an uninterrupted save, measured first), after the new file appears, or
 * after it has reached its full length. Which step a kill interrupted is read
 * from the files it left behind (no tracing and no hooks in the program).
 * The runs, the steps hit and the bytes lost are printed.
 *
 * The default run is short (12 runs, 6 under AddressSanitizer: every pairing
 * of operation and timing twice) with a fixed seed, printed first, so that a
 * run can be repeated; the moments still follow the machine's own timing.
 * KORVANEL_CRASH_RUNS sets the number of runs (45 or more for a thorough
 * run), KORVANEL_CRASH_SEED the seed of the catalogue and the delays.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/catalogue_file.h"
#include "support/scripted_terminal.h"
#include "support/tmux_driver.h"
#include "support/tools.h"

namespace korvanel::testing {
namespace {

// Under AddressSanitizer every run is several times slower; fewer runs are
// made there by default.
#ifdef KORVANEL_ASAN
constexpr int kDefaultRuns = 6;
#else
constexpr int kDefaultRuns = 12;
#endif
constexpr int kDefaultSeed = 20261223;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kMenuMark = "Select number...";
constexpr std::size_t kTailBytes = 16u << 20;

int envNumber(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

struct Catalogue {
    std::vector<std::string> entries;  // record lines, in file order
    std::string tail;                  // the lines after the 751st, as bytes

    std::string bytes() const { return catalogueOf(entries) + tail; }
};

Catalogue makeCatalogue(std::mt19937& rng) {
    static const char* const kCodes[] = {"CM", "DR", "SF", "AV", "FA", "TH"};
    static const char* const kWords[] = {"Alien", "Heat", "Zulu", "River", "Night", "Blue",
                                         "Star",  "Tape", "Home", "Party", "Storm", "Glass"};
    Catalogue c;
    for (int i = 0; i < 750; ++i) {
        char volume[8];
        std::snprintf(volume, sizeof volume, "%3d", 1 + static_cast<int>(rng() % 300));
        std::string title = kWords[rng() % 12];
        title += " ";
        title += kWords[rng() % 12];
        title += ' ';
        title += std::to_string(rng() % 100000);
        c.entries.push_back(volume + std::string(kCodes[rng() % 6]) + std::to_string(rng() % 6) +
                            title);
    }
    c.tail.reserve(kTailBytes + 64);
    for (int n = 0; c.tail.size() < kTailBytes; ++n)
        c.tail += "999ZZ0Kept after the table, line " + std::to_string(n) + "\r\n";
    return c;
}

// The catalogue after a title sort: stable, by the bytes after column 6.
Catalogue sortedByTitle(Catalogue c) {
    std::stable_sort(c.entries.begin(), c.entries.end(),
                     [](const std::string& a, const std::string& b) {
                         return a.compare(6, std::string::npos, b, 6, std::string::npos) < 0;
                     });
    return c;
}

Catalogue withoutEntry(Catalogue c, int number) {
    c.entries.erase(c.entries.begin() + (number - 1));
    return c;
}

enum class Operation { SortByTitle, Delete };

struct Plan {
    Operation op;
    int entry = 0;  // for a delete
};

// Starts the program and types everything but the final Enter that saves.
void prepare(TmuxSession& s, const Plan& plan) {
    ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
    if (plan.op == Operation::SortByTitle) {
        s.typeLine("7");
        ASSERT_TRUE(s.waitForText("Sort by...")) << s.screen();
        s.sendText("1");
    } else {
        s.typeLine("9");
        ASSERT_TRUE(s.waitForText("Type number:")) << s.screen();
        s.typeLine("2");
        ASSERT_TRUE(s.waitForText("Delete which entry number?")) << s.screen();
        s.typeLine(std::to_string(plan.entry));
        ASSERT_TRUE(s.waitForText("Delete (Y/N)?")) << s.screen();
        s.sendText("y");
    }
}

// What a file holds, against the old and the new catalogue.
std::string kindOf(const fs::path& p, const std::string& oldBytes, const std::string& newBytes) {
    std::error_code ec;
    if (!fs::exists(p, ec)) return "none";
    const std::string b = readFileBytes(p);
    if (b == oldBytes) return "old";
    if (b == newBytes) return "new";
    if (newBytes.compare(0, b.size(), b) == 0) return "part";
    return "other";
}

struct Observed {
    std::string dat, bak, tmp;
    // The history: "none", "old" (the one version, the whole old catalogue),
    // or what else it holds; copying, when a copy's temporary file is there.
    std::string history = "none";
    bool copying = false;
};

// What the history folder holds: versions under their own names, and
// copies still being written under names beginning with a dot.
void observeHistory(const fs::path& folder, const std::string& oldBytes, Observed& o) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return;
    int versions = 0;
    bool whole = true;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.front() == '.') {
            o.copying = true;
            continue;
        }
        ++versions;
        if (readFileBytes(e.path()) != oldBytes) whole = false;
    }
    if (versions == 1 && whole) {
        o.history = "old";
    } else if (versions > 0) {
        o.history = std::to_string(versions) + (whole ? " whole versions" : " versions, not whole");
    }
}

Observed observe(const fs::path& dir, const std::string& oldBytes, const std::string& newBytes) {
    Observed o{kindOf(dir / "videos.dat", oldBytes, newBytes),
               kindOf(dir / "viddat.bak", oldBytes, newBytes),
               kindOf(dir / "videos.dat.tmp", oldBytes, newBytes)};
    observeHistory(dir / "videos.dat.history", oldBytes, o);
    return o;
}

// The steps of a save, in order.
constexpr const char* kSteps[] = {
    "before the save",
    "writing the new file",
    "new file written and flushed",
    "old file kept as viddat.bak",
    "new file in place",
    "old file being copied into the history",
    "old file kept in the history",
    "save finished",
};

// The step of the save a kill interrupted, named from the files left.
std::string stepOf(const Observed& o) {
    const bool noHistory = o.history == "none" && !o.copying;
    if (o.dat == "old" && o.bak == "none" && o.tmp == "none" && noHistory) return kSteps[0];
    if (o.dat == "old" && o.bak == "none" && o.tmp == "part" && noHistory) return kSteps[1];
    if (o.dat == "old" && o.bak == "none" && o.tmp == "new" && noHistory) return kSteps[2];
    if (o.dat == "old" && o.bak == "old" && o.tmp == "new" && noHistory) return kSteps[3];
    if (o.dat == "new" && o.bak == "old" && o.tmp == "none") {
        if (noHistory) return kSteps[4];
        if (o.history == "none") return kSteps[5];
        if (o.history == "old") return kSteps[6];
    }
    if (o.dat == "new" && o.bak == "none" && o.tmp == "none" && o.history == "old" && !o.copying)
        return kSteps[7];
    return "unexpected: videos.dat=" + o.dat + " viddat.bak=" + o.bak + " tmp=" + o.tmp +
           " history=" + o.history + (o.copying ? " (a copy being written)" : "");
}

// Whether a kill left a catalogue that is whole, old or new, and a history
// of whole versions only, which holds the old catalogue once the save no
// longer needs viddat.bak.
bool intact(const Observed& o) {
    if (o.history != "none" && o.history != "old") return false;
    if (o.dat == "new" && o.bak == "none" && o.history != "old") return false;
    if (o.dat == "old" || o.dat == "new") return true;
    return o.dat == "none" && (o.bak == "old" || o.bak == "new");
}

// Where a run keeps the history: beside the catalogue, where the old file
// is linked into it, or on another file system, where it is copied.
enum class HistoryPlace { Linked, Copied };

// A folder of its own on another file system mounted on the history folder
// of the catalogue in dir, unmounted when it goes.
struct HistoryElsewhere {
    TempDir folder{"/dev/shm"};
    fs::path mountedOn;
    ~HistoryElsewhere() {
        if (!mountedOn.empty()) ::umount2(mountedOn.c_str(), MNT_DETACH);
    }
};

// The history elsewhere; null when /dev/shm is not another file system or
// a folder cannot be mounted (only root may).
std::unique_ptr<HistoryElsewhere> historyElsewhere(const fs::path& dir) {
    struct stat here;
    struct stat shm;
    if (::geteuid() != 0 || ::stat(dir.c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 ||
        here.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0)
        return nullptr;
    auto elsewhere = std::make_unique<HistoryElsewhere>();
    const fs::path history = dir / "videos.dat.history";
    fs::create_directory(history);
    if (::mount(elsewhere->folder.path.c_str(), history.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return nullptr;
    elsewhere->mountedOn = history;
    return elsewhere;
}

std::int64_t msSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t).count() / 1000;
}

// How a run picks its moment: a delay after the key that starts the save, a
// very short one after the new file first appears (while it is written), or
// one after it has reached its full length (while it is flushed, linked and
// renamed).
enum class Timing { FromKey, WhileWriting, AfterWriting };

// Waits until the temporary file exists (and, when size is given, has that
// length); false after timeoutMs.
bool waitForTemporary(const fs::path& dir, std::optional<std::uintmax_t> size, int timeoutMs) {
    const fs::path tmp = dir / "videos.dat.tmp";
    return waitUntil(
        [&] {
            std::error_code ec;
            const std::uintmax_t n = fs::file_size(tmp, ec);
            return !ec && (!size || n >= *size);
        },
        timeoutMs, std::chrono::microseconds(100));
}

TEST(CrashE2E, KilledAtRandomMomentsOfSavesTheCatalogueIsAlwaysWholeOldOrNew) {
    KORVANEL_NEEDS("tmux");
    const int runs = envNumber("KORVANEL_CRASH_RUNS", kDefaultRuns);
    const unsigned seed = static_cast<unsigned>(envNumber("KORVANEL_CRASH_SEED", kDefaultSeed));
    std::printf("[ crash runs ] %d runs, seed %u (KORVANEL_CRASH_RUNS, KORVANEL_CRASH_SEED)\n",
                runs, seed);
    std::fflush(stdout);
    std::mt19937 rng(seed);
    const Catalogue original = makeCatalogue(rng);
    const std::string oldBytes = original.bytes();

    // Two saves for each place of the history left to finish, timed from
    // the key that starts them to the files standing as a finished save
    // leaves them; the second, with the file in the page cache, is the one
    // the delays follow.
    const auto placeName = [](HistoryPlace place) {
        return place == HistoryPlace::Linked ? "linked" : "copied";
    };
    std::map<HistoryPlace, std::int64_t> saveMsOf;   // from the key to the end of the save
    std::map<HistoryPlace, std::int64_t> flushMsOf;  // from the new file's full length to the end
    std::vector<HistoryPlace> places = {HistoryPlace::Linked};
    for (int round = 0; round < 4; ++round) {
        const HistoryPlace place = round < 2 ? HistoryPlace::Linked : HistoryPlace::Copied;
        TempDir dir;
        writeFileBytes(dir.path / "videos.dat", oldBytes);
        const std::unique_ptr<HistoryElsewhere> elsewhere =
            place == HistoryPlace::Copied ? historyElsewhere(dir.path) : nullptr;
        if (place == HistoryPlace::Copied && !elsewhere) {
            std::printf(
                "[ crash runs ] /dev/shm is not another file system or cannot be mounted on the "
                "history (only root may): every version is linked\n");
            break;
        }
        if (round == 3) places.push_back(HistoryPlace::Copied);
        TmuxSession s(dir.path, {});
        prepare(s, {Operation::SortByTitle});
        if (HasFatalFailure()) return;
        const std::string newBytes = sortedByTitle(original).bytes();
        const Clock::time_point t0 = Clock::now();
        s.sendKeys({"Enter"});
        const std::uintmax_t newSize = newBytes.size();
        ASSERT_TRUE(waitForTemporary(dir.path, newSize, 60000));
        const std::int64_t written = msSince(t0);
        std::string step;
        ASSERT_TRUE(waitUntil(
            [&] {
                return (step = stepOf(observe(dir.path, oldBytes, newBytes))) == "save finished";
            },
            60000, std::chrono::milliseconds(1)))
            << "the save did not finish: " << step;
        saveMsOf[place] = std::max<std::int64_t>(msSince(t0), 5);
        flushMsOf[place] = std::max<std::int64_t>(saveMsOf[place] - written, 2);
        ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
    }

    std::map<std::string, int> steps;
    int lost = 0;
    int restoredOld = 0;
    int restoredNew = 0;
    for (int run = 0; run < runs; ++run) {
        const Plan plan = run % 2 == 0 ? Plan{Operation::SortByTitle}
                                       : Plan{Operation::Delete, 1 + static_cast<int>(rng() % 750)};
        const Catalogue expected = plan.op == Operation::SortByTitle
                                       ? sortedByTitle(original)
                                       : withoutEntry(original, plan.entry);
        const std::string newBytes = expected.bytes();
        const Timing timing = static_cast<Timing>(run % 3);
        // Every pairing of operation and timing in each place.
        const HistoryPlace place = places[static_cast<std::size_t>(run / 6) % places.size()];
        const std::int64_t saveMs = saveMsOf[place];
        const std::int64_t flushMs = flushMsOf[place];

        TempDir dir;
        writeFileBytes(dir.path / "videos.dat", oldBytes);
        const std::unique_ptr<HistoryElsewhere> elsewhere =
            place == HistoryPlace::Copied ? historyElsewhere(dir.path) : nullptr;
        Observed o;
        {
            TmuxSession s(dir.path, {});
            prepare(s, plan);
            if (HasFatalFailure()) return;
            const int pid = s.pid();
            ASSERT_GT(pid, 0);
            s.sendKeys({"Enter"});
            std::int64_t delayUs = 0;
            if (timing == Timing::FromKey) {
                delayUs = static_cast<std::int64_t>(rng() % static_cast<unsigned>(saveMs * 1100));
            } else if (timing == Timing::WhileWriting) {
                waitForTemporary(dir.path, std::nullopt, 20000);
                delayUs = static_cast<std::int64_t>(rng() % 2000u);
            } else {
                waitForTemporary(dir.path, newBytes.size(), 20000);
                // Spread evenly over the orders of magnitude, from 50 us to
                // beyond the flush, so that the short steps after it come up.
                std::uniform_real_distribution<double> exponent(
                    std::log(50.0), std::log(static_cast<double>(flushMs) * 1200.0));
                delayUs = static_cast<std::int64_t>(std::exp(exponent(rng)));
            }
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
            ASSERT_EQ(kill(pid, SIGKILL), 0);
            const std::optional<int> status = s.waitForExit();
            ASSERT_TRUE(status.has_value()) << s.screen();
            EXPECT_EQ(*status, 128 + SIGKILL);
            o = observe(dir.path, oldBytes, newBytes);
        }
        ++steps[stepOf(o) + ", history " + placeName(place)];
        EXPECT_TRUE(intact(o)) << "run " << run << " (seed " << seed << "): " << stepOf(o);

        // The next start finds the catalogue, old or new, and keeps it.
        {
            TmuxSession s(dir.path, {});
            ASSERT_TRUE(s.waitForText(kMenuMark)) << s.screen();
            s.typeLine("10");
            const std::optional<int> status = s.waitForExit();
            ASSERT_TRUE(status.has_value()) << s.screen();
            EXPECT_EQ(*status, 0);
        }
        const std::string after = readFileBytes(dir.path / "videos.dat");
        // What the history held after the kill is what it holds now: the
        // start neither keeps nor drops a version.
        Observed later;
        observeHistory(dir.path / "videos.dat.history", oldBytes, later);
        EXPECT_EQ(later.history, o.history) << "run " << run << " (seed " << seed << ")";
        if (after == oldBytes) {
            ++restoredOld;
        } else if (after == newBytes) {
            ++restoredNew;
        } else {
            ++lost;
            ADD_FAILURE() << "run " << run << " (seed " << seed << "): after the restart videos.dat"
                          << " holds " << after.size()
                          << " bytes, neither catalogue; the kill left: " << stepOf(o);
        }
    }

    for (const HistoryPlace place : places) {
        std::printf(
            "[ crash runs ] %d runs killed with SIGKILL (seed %u); a save of %zu bytes with its "
            "version %s takes about %lld ms\n",
            runs, seed, oldBytes.size(), placeName(place), static_cast<long long>(saveMsOf[place]));
    }
    int covered = 0;
    for (const char* step : kSteps) {
        int n = 0;
        for (const auto& [name, count] : steps)
            if (name.rfind(std::string(step) + ", ", 0) == 0) n += count;
        if (n > 0) ++covered;
    }
    for (const auto& [step, n] : steps) std::printf("[ crash runs ]   %-56s %d\n", step.c_str(), n);
    std::printf(
        "[ crash runs ] %d of %zu save steps hit; after the restart: %d old, %d new, %d lost "
        "(bytes lost: %s)\n",
        covered, std::size(kSteps), restoredOld, restoredNew, lost, lost == 0 ? "0" : "some");
    RecordProperty("crash_runs", runs);
    RecordProperty("save_steps_hit", covered);
    RecordProperty("catalogues_lost", lost);
    EXPECT_EQ(lost, 0);
}

}  // namespace
}  // namespace korvanel::testing
