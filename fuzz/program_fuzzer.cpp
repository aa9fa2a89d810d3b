/*
 * Whole-program fuzz target: the program runs from start-up on a generated
 * catalogue in a fresh temporary directory, driven by keys taken from the
 * input, on the tests' scripted terminal (a fake clock, no real waiting),
 * until the keys run out (or the program waits a minute of fake time for
 * none) or the program ends.
 *
 * Input layout:
 *   byte 0   the number of generated entries: below 200 it is the byte mod
 *            40; from 200 on it is 700 + (byte - 200), so full tables and
 *            files longer than the table come up too;
 *   byte 1   shape flags: 1 a record line stands where the sentinel line
 *            goes; 2 a raw segment follows; 4 the last line has no line end;
 *            8 some lines end with CR alone; 16 odd fields (blank or long
 *            volumes, ratings 6-9 or letters, short lines); 32 the raw
 *            segment goes first; 64 a Ctrl-Z and junk after the data;
 *            128 bytes above 127 in titles;
 *   byte 2   when flag 2 is set: the raw segment's length n, then n bytes
 *            put into the file as they stand;
 *   the rest one key per byte: printable ASCII is typed as itself, except
 *            '/' (typed as '_', so a report file name cannot leave the
 *            directory); LF or CR is Enter; 0x1b Esc; 0x08 and 0x7f
 *            Backspace; 0x01 Left, 0x02 Right, 0x04 Home, 0x05 End,
 *            0x06 Insert, 0x07 Delete, 0x0e Up, 0x0f Down, 0x10 PageUp,
 *            0x11 PageDown, 0x12 F1, 0x13 F10, 0x14 an unknown key;
 *            0x03 Ctrl-C; 0x0b makes the following keys arrive 2.5 seconds
 *            later, 0x0c 6 seconds later; other control bytes and bytes
 *            above 127 are sent as key codes of their own. Keys arrive one
 *            fake millisecond apart, so a key ends a pause it falls in.
 *
 * Invariants, checked every time the program waits for a key or sounds the
 * menu chime, and at the end:
 *  - no crash, sanitizer report or stray exception; the program ends only
 *    by quitting or Ctrl-C, never with a failure;
 *  - "videos.dat" exists (a report may be given any name, "viddat.bak"
 *    included, so leftovers beside it are not judged here);
 *  - its first line is still the one the file began with, or, once saved,
 *    the sentinel line when the file began with an entry's record line;
 *  - from one look to the next (one save at most lies between two, since
 *    every save restarts the program into a menu pass) at most one
 *    non-empty line has gone (an edit or a delete), and
 *    every line that is new holds only bytes that can be typed (32-255 but
 *    127), so no record line is lost, merged or altered by a save.
 * The printer is an in-memory fake; no file outside the directory is touched.
 */
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/fileops.h"
#include "console/console.h"
#include "console/keys.h"
#include "settings.h"
#include "support/reference_lines.h"
#include "support/scripted_terminal.h"

using namespace korvanel;

namespace {

// Longest stretch of fake time the program may wait with no key left before
// the run is cut off; every real pause is far shorter.
constexpr std::int64_t kIdleLimitMs = 60000;

// What the invariants compare with.
struct Run {
    std::string firstLine;  // the first line the file began with
    std::string lastBytes;  // the file at the last look
    struct stat lastStat {};
    int looks = 0;
    int changes = 0;
};

Run gRun;

std::string hex(std::string_view bytes) {
    return testing::hexBytes(bytes, 64);
}

[[noreturn]] void fail(const std::string& what) {
    // KORVANEL_FUZZ_DUMP names a directory for the file before and after.
    if (const char* dump = std::getenv("KORVANEL_FUZZ_DUMP"); dump != nullptr) {
        const std::filesystem::path to(dump);
        std::error_code ec;
        std::filesystem::copy_file(kCatalogueFile, to / "after.dat",
                                   std::filesystem::copy_options::overwrite_existing, ec);
        std::ofstream(to / "before.dat", std::ios::binary) << gRun.lastBytes;
    }
    std::fprintf(stderr, "program invariant broken: %s\nafter %d changes of videos.dat\n",
                 what.c_str(), gRun.changes);
    std::fprintf(stderr, "screen:\n");
    for (int r = 1; r <= kRows; ++r)
        std::fprintf(stderr, "%2d|%s|\n", r, screen::rowText(theScreen(), r).c_str());
    std::abort();
}

bool typable(const std::string& line) {
    for (unsigned char c : line)
        if (c < 32 || c == 127) return false;
    return true;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Looks at the directory and holds the file to the invariants.
void checkDisk(bool force) {
    Run& r = gRun;
    ++r.looks;
    struct stat st {};
    if (stat(kCatalogueFile, &st) != 0) fail("videos.dat is missing");
    if (!force && sameFile(st, r.lastStat)) return;
    r.lastStat = st;
    std::string now = testing::readFileBytes(kCatalogueFile);
    if (now == r.lastBytes) return;
    ++r.changes;

    // A first line that is an entry gets the sentinel line before it.
    const std::vector<std::string> after = testing::referenceLines(now);
    const std::string first =
        testing::isEntryLine(r.firstLine) ? std::string(kSentinelLine) : r.firstLine;
    if (after.empty() || after[0] != first)
        fail("the first line changed to" + hex(after.empty() ? std::string() : after[0]) +
             "\n  it was" + hex(r.firstLine));

    std::map<std::string, int> count;
    for (const std::string& l : testing::referenceLines(r.lastBytes))
        if (!l.empty()) ++count[l];
    for (const std::string& l : after) {
        if (l.empty()) continue;
        if (--count[l] < 0 && !typable(l)) fail("a line that cannot be typed appeared:" + hex(l));
    }
    int gone = 0;
    std::string goneLines;
    for (const auto& [line, n] : count) {
        if (n > 0) {
            gone += n;
            goneLines += "\n " + hex(line);
        }
    }
    if (gone > 1) fail(std::to_string(gone) + " lines vanished in one save:" + goneLines);
    r.lastBytes = std::move(now);
}

// The scripted terminal of the tests, with a look at the disk at every wait
// and every chime: the chime opens every menu pass, so at least one look
// falls between any two saves, even when typed-ahead keys are queued.
void installTerminal() {
    testing::ScriptedTerminal& term = testing::installScriptedTerminal();
    term.onLook = [] { checkDisk(false); };
    term.idleLimitMs = kIdleLimitMs;
}

// A small deterministic generator for the catalogue.
struct Rng {
    std::uint64_t s;
    std::uint64_t next() {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

std::string volumeField(int v) {
    std::string t = std::to_string(v);
    return std::string(t.size() < 3 ? 3 - t.size() : 0, ' ') + t;
}

std::string makeEntry(Rng& rng, unsigned flags) {
    static const char* const kCodes[] = {"CM", "CD", "DR", "AV", "FA", "SF",
                                         "HL", "ED", "HM", "CH", "TH", "MU"};
    static const char* const kWords[] = {"Alien", "Heat",   "Zulu",  "the",   "Star", "Wars",
                                         "blue",  "Night",  "of",    "Home",  "Xmas", "1988",
                                         "Die",   "Hard",   "a",     "Movie", "Aa",   "zz",
                                         "River", "Summer", "Party", "Tape",  "X",    "Casablanca"};
    std::string volume = volumeField(1 + rng.below(120));
    std::string code = kCodes[rng.below(12)];
    std::string rating(1, static_cast<char>('0' + rng.below(6)));
    std::string title;
    const int words = 1 + rng.below(4);
    for (int w = 0; w < words; ++w) {
        if (w > 0) title += ' ';
        title += kWords[rng.below(24)];
    }
    if ((flags & 128) && rng.below(4) == 0) {
        title[static_cast<std::size_t>(rng.below(static_cast<int>(title.size())))] =
            static_cast<char>(128 + rng.below(128));
    }
    if ((flags & 16) && rng.below(5) == 0) {
        switch (rng.below(7)) {
            case 0:
                volume = "   ";
                break;
            case 1:
                volume = "1000";
                break;
            case 2:
                rating = std::string(1, "6789x -"[rng.below(7)]);
                break;
            case 3:
                return volume.substr(0, static_cast<std::size_t>(1 + rng.below(3))) +
                       code.substr(0, static_cast<std::size_t>(rng.below(3)));
            case 4:
                title.clear();
                break;
            case 5:
                code = "sf";
                break;
            default:
                volume = "-4 ";
                break;
        }
    }
    return volume + code + rating + title;
}

// Builds the catalogue file from the input's first bytes; advances pos past them.
std::string makeCatalogue(const std::uint8_t* data, std::size_t size, std::size_t& pos) {
    const unsigned sizeByte = size > 0 ? data[0] : 0;
    const unsigned flags = size > 1 ? data[1] : 0;
    pos = size < 2 ? size : 2;
    std::string raw;
    if ((flags & 2) && pos < size) {
        const std::size_t n = data[pos++];
        const std::size_t take = n < size - pos ? n : size - pos;
        raw.assign(reinterpret_cast<const char*>(data + pos), take);
        pos += take;
    }
    const int entries =
        sizeByte < 200 ? static_cast<int>(sizeByte % 40) : 700 + static_cast<int>(sizeByte - 200);
    Rng rng{sizeByte * 0x100000001ull + flags * 7919ull + raw.size()};

    std::vector<std::string> lines;
    lines.push_back((flags & 1) ? " 12SF3A record where the sentinel goes" : kSentinelLine);
    for (int i = 0; i < entries; ++i) lines.push_back(makeEntry(rng, flags));

    std::string file;
    const std::size_t rawAt =
        (flags & 32) || lines.size() < 2
            ? 1
            : 1 + static_cast<std::size_t>(rng.below(static_cast<int>(lines.size())));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == rawAt && !raw.empty()) file += raw + "\r\n";
        file += lines[i];
        const bool last = i + 1 == lines.size() && (rawAt < lines.size() || raw.empty());
        if (last && (flags & 4)) break;
        file += (i > 0 && (flags & 8) && rng.below(3) == 0) ? "\r" : "\r\n";
    }
    if (rawAt >= lines.size() && !raw.empty()) file += raw;
    if (flags & 64) file += "\x1a junk after the end\r\n";
    return file;
}

void queueKeys(const std::uint8_t* data, std::size_t size, std::size_t pos) {
    std::int64_t due = 0;
    constexpr std::int64_t kTypingGapMs = 1;
    for (; pos < size; ++pos) {
        const std::uint8_t b = data[pos];
        int code = b;
        switch (b) {
            case '\n':
            case '\r':
                code = kKeyEnter;
                break;
            case '/':
                code = '_';
                break;
            case 0x08:
            case 0x7f:
                code = kKeyBackspace;
                break;
            case 0x01:
                code = KeyLeft;
                break;
            case 0x02:
                code = KeyRight;
                break;
            case 0x04:
                code = KeyHome;
                break;
            case 0x05:
                code = KeyEnd;
                break;
            case 0x06:
                code = KeyInsert;
                break;
            case 0x07:
                code = KeyDelete;
                break;
            case 0x0e:
                code = KeyUp;
                break;
            case 0x0f:
                code = KeyDown;
                break;
            case 0x10:
                code = KeyPageUp;
                break;
            case 0x11:
                code = KeyPageDown;
                break;
            case 0x12:
                code = KeyF1;
                break;
            case 0x13:
                code = KeyF10;
                break;
            case 0x14:
                code = KeyUnknown;
                break;
            case 0x0b:
                due += 2500;
                continue;
            case 0x0c:
                due += 6000;
                continue;
            default:
                break;
        }
        testing::pressKey(code, due);
        due += kTypingGapMs;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The default settings: the chime reaches the terminal (see installTerminal).
    applySettings(Settings{});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const testing::TempDir dir;
    gRun = Run{};
    std::size_t pos = 0;
    const std::string file = makeCatalogue(data, size, pos);
    testing::writeFileBytes(kCatalogueFile, file);
    gRun.firstLine = testing::referenceLines(file).at(0);
    gRun.lastBytes = file;
    stat(kCatalogueFile, &gRun.lastStat);
    installTerminal();
    queueKeys(data, size, pos);

    std::string message;
    const int status = testing::runScripted(&message);
    if (status != -1 && status != 0 && status != kExitInterrupt)
        fail("the program ended with status " + std::to_string(status) + ": " + message);
    checkDisk(true);
    return 0;
}
