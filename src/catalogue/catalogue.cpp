/*
 * Loading "videos.dat" into the table (see catalogue.h for the reading rules).
 *
 * The file is read whole into the state's load buffer (one read of the size
 * it has, and the read that finds its end) and cut into lines there, in
 * place: each line and its title are stretches of the buffer, and only a line
 * holding NULs has its bytes moved, down over what is dropped. Nothing is
 * copied out.
 *
 * A missing file is restored from "viddat.bak" when a cut-off save left only
 * that (and that is a regular file), and is otherwise created holding the
 * sentinel line; a videos.dat that links to nothing is refused. The bytes
 * from the first Ctrl-Z on are never read but kept for the next save. Any other
 * failure is given back to the caller as a message naming the file and the
 * reason (start-up ends the program with it): going on with an empty table
 * would let the next save overwrite a catalogue that could not be read.
 *
 * Derived columns are set as each line is read. They never go negative: a
 * record line shorter than six characters has an empty title and titleLength
 * 0. The rating is the leading number of the one-byte rating column, which is
 * the digit's value or 0.
 */
#include "catalogue/catalogue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "catalogue/fileops.h"
#include "catalogue/record_line.h"
#include "console/console.h"
#include "console/textrules.h"

namespace korvanel {

namespace {

constexpr char kCtrlZ = 26;
// An end asked for during the load is taken every so many lines, and after
// any line long enough to have taken a while.
constexpr int kEndCheckLines = 64;
constexpr std::size_t kLongLine = 1 << 16;

// A file's bytes being read line by line.
struct LineReader {
    std::string_view data;  // up to, not including, the first Ctrl-Z
    std::size_t pos = 0;
};
constexpr const char* kSentinelBytes = "  000000Begin\r\n";

constexpr std::array<ShortText<4>, 6> kRatingLabels = {ShortText<4>(" -- "), ShortText<4>(" G  "),
                                                       ShortText<4>(" PG "), ShortText<4>("PG13"),
                                                       ShortText<4>(" R  "), ShortText<4>("NC17")};

// A failure of what, for the reason given.
Failure failureOf(const std::string& what, const Failure& reason) {
    return Failure{reason.error, what + ": " + reason.message};
}

// Gives the name back to the previous catalogue a save left behind.
Status restoreFromBackup(const CataloguePaths& paths) {
    FileOps& ops = fileOps();
    if (ops.renameFile(paths.backup.c_str(), paths.file.c_str()) != 0) {
        return failureOf(
            "Could not restore " + catalogueFile() + " from " + splitPath(paths.backup).second,
            Failure::ofErrno(errno));
    }
    ops.syncDirectory(paths.directory.c_str());
    return Status::done();
}

// videos.dat, or the file it links to, is missing: a save cut off left the
// catalogue in viddat.bak (restored only from a regular file, as only a
// regular file was ever put there), or there is none yet and a new one is
// made. A link to nothing is refused: its target is most likely on a drive
// that is not mounted, and a new catalogue would hide it.
Status replaceMissingCatalogue() {
    const Result<CataloguePaths> paths = cataloguePaths();
    if (!paths) return failureOf("Could not open " + catalogueFile(), paths.failure());
    if (const std::optional<std::string> kind = notAFile(paths->backup)) {
        return Failure::because(catalogueFile() + " is missing, and " + paths->backup +
                                ", which could hold the catalogue, is " + *kind +
                                ". Move it away to start a new catalogue.");
    }
    struct stat backup;
    if (fileOps().linkStatPath(paths->backup.c_str(), &backup) == 0) {
        return restoreFromBackup(*paths);
    }
    if (paths->throughLink) {
        const Result<std::string> target = readLink(catalogueFile());
        return Failure::because(catalogueFile() + " is a link to " + (target ? *target : "") +
                                ", which does not exist (is its drive mounted?). Nothing was "
                                "created.");
    }
    return createMissingCatalogue(*paths);
}

// Opens videos.dat for reading (without waiting, should it be a FIFO),
// restoring or creating it when it is missing and that is wanted.
Result<UniqueFd> openCatalogue(bool createMissing) {
    for (int attempt = 0;; ++attempt) {
        Result<UniqueFd> fd =
            openFileRetrying(catalogueFile().c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd) return fd;
        if (fd.error() != ENOENT || attempt > 0 || !createMissing)
            return failureOf("Could not open " + catalogueFile(), fd.failure());
        if (Status replaced = replaceMissingCatalogue(); !replaced) return replaced.failure();
    }
}

// Reads videos.dat into the table; the failure when it cannot.
Status load(bool createMissing) {
    const Result<UniqueFd> fd = openCatalogue(createMissing);
    if (!fd) return fd.status();
    Result<WholeFile> file = readRegularFile(*fd);
    if (!file) return failureOf("Could not read " + catalogueFile(), file.failure());
    // Taken before the read: a change made while it runs shows at the save.
    state().loadedFile = file->stamp;
    loadFromBytes(std::move(file->bytes));
    return Status::done();
}

// The bytes of w that are 0, each as its high bit (exactly: no carry from
// one byte reaches the next).
constexpr std::uint64_t zeroBytes(std::uint64_t w) {
    constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
    return ~(((w & kLow7) + kLow7) | w | kLow7);
}

// The position of the first CR, LF or NUL at or after the reader's position,
// or the end: where a line ends, or a byte to drop. Eight bytes are looked at
// a time, for all three at once.
std::size_t nextSpecial(const LineReader& r) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    const char* const bytes = r.data.data();
    const std::size_t size = r.data.size();
    std::size_t pos = r.pos;
    for (; pos + 8 <= size; pos += 8) {
        std::uint64_t w;
        std::memcpy(&w, bytes + pos, 8);
        // No byte below 14 (CR is 13): none of the three, as most words go.
        if (((w - kOnes * 14) & ~w & (kOnes * 0x80)) == 0) continue;
        const std::uint64_t hits =
            zeroBytes(w) | zeroBytes(w ^ (kOnes * '\r')) | zeroBytes(w ^ (kOnes * '\n'));
        if (hits != 0) {
            const int bit = std::endian::native == std::endian::little ? std::countr_zero(hits)
                                                                       : std::countl_zero(hits);
            return pos + static_cast<std::size_t>(bit / 8);
        }
    }
    for (; pos < size; ++pos) {
        const char c = bytes[pos];
        if (c == '\r' || c == '\n' || c == '\0') return pos;
    }
    return size;
}

// Takes the line end at the reader's position, a CR or an LF: a CR followed
// by an LF is one line end.
void skipLineEnd(LineReader& r) {
    if (r.data[r.pos++] == '\r' && r.pos < r.data.size() && r.data[r.pos] == '\n') ++r.pos;
}

// Reads the next line, handing its bytes to put(first, count) in order, a
// run of ordinary bytes at a time. put may overwrite bytes of the data
// before the reader's position, never after it.
template <typename Put>
void readLineBytes(LineReader& r, Put put) {
    const std::string_view data = r.data;
    while (r.pos < data.size()) {
        const std::size_t run = nextSpecial(r) - r.pos;
        if (run > 0) put(data.data() + r.pos, run);
        r.pos += run;
        if (r.pos >= data.size()) return;
        if (data[r.pos] != '\0') return skipLineEnd(r);
        ++r.pos;  // a NUL: dropped
    }
}

constexpr std::array<float, 10> kDigitValues = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// A slot's record line and its derived columns. The title is the line's own
// stretch from the seventh byte.
void fillSlot(Slot& s, Text text) {
    s.line = text;
    const std::string_view line = text;
    const std::size_t length = line.size();
    s.titleLength =
        length > record_line::kTitleAt ? static_cast<int>(length - record_line::kTitleAt) : 0;
    s.volume = record_line::volume(line);
    s.typeCode = record_line::typeCode(line);
    s.title = text.from(record_line::kTitleAt);
    const auto rating = static_cast<std::size_t>(record_line::ratingDigit(line));
    s.ratingNumber = kDigitValues[rating];
    s.ratingLabel = rating < kRatingLabels.size() ? kRatingLabels[rating] : ShortText<4>();
}

LineReader makeReader(std::string_view bytes) {
    const std::size_t end = bytes.find(kCtrlZ);
    const std::string_view data = bytes.substr(0, end);
    return LineReader{data};
}

bool atEndOfFile(const LineReader& r) {
    return r.pos >= r.data.size();
}

}  // namespace

Status loadCatalogue() {
    return load(true);
}

Status loadExistingCatalogue() {
    return load(false);
}

// Creates the file through a temporary name, so that a failure (a full disk)
// leaves no partial catalogue behind.
Status createMissingCatalogue(const CataloguePaths& paths) {
    if (Status made = replaceFileAtomically(paths.file, paths.temporary, paths.directory,
                                            kSentinelBytes, std::nullopt);
        !made)
        return failureOf("Could not create " + catalogueFile(), made.failure());
    return Status::done();
}

// A table that was loaded, or had texts stored, since the state was made is
// emptied first; a fresh state is empty, as every load after a restart
// finds it. The bytes become the load's buffer and each line is read where
// it lies: its bytes are moved down only over the NULs and line ends inside
// it (`end` is where its next byte goes, never past where the reader is), so
// almost every line is left exactly where it was. The buffer is not
// reallocated afterwards: the tail, too, stays a stretch of it.
void loadFromBytes(std::string bytes) {
    ProgramState& st = state();
    if (st.lineCount != 0 || !st.loaded.empty() || st.stored.used()) st.Catalogue.fill(Slot());
    st.edits.reset();
    st.loaded = std::move(bytes);
    st.lineCount = 0;
    LineReader r = makeReader(st.loaded);
    char* const store = st.loaded.data();
    while (!atEndOfFile(r) && st.lineCount < kSlotCount) {
        const std::size_t first = r.pos;
        std::size_t end = first;
        // Most lines are a run of ordinary bytes ended by a CR or an LF:
        // taken as they stand. A line holding a NUL has its bytes moved.
        const std::size_t special = nextSpecial(r);
        if (special == r.data.size() || store[special] != '\0') {
            end = special;
            r.pos = special;
            if (r.pos < r.data.size()) skipLineEnd(r);
        } else {
            readLineBytes(r, [&](const char* from, std::size_t count) {
                if (from != store + end) std::memmove(store + end, from, count);
                end += count;
            });
        }
        const Text line(std::string_view(store + first, end - first));
        if (st.lineCount == 0 && record_line::isEntryLine(line)) {
            // A file made without the sentinel line: its first line is entry
            // 1, and the next save writes the sentinel line before it.
            st.Catalogue[0].line = Text(kSentinelLine);
            ++st.lineCount;
        }
        Slot& s = st.Catalogue[static_cast<std::size_t>(st.lineCount)];
        if (st.lineCount > 0) {
            fillSlot(s, line);
        } else {
            s.line = line;
        }
        ++st.lineCount;
        if (st.lineCount % kEndCheckLines == 0 || end - first > kLongLine) checkEndRequest();
    }
    // From where the table stops: the lines after the 751st and everything
    // from the first Ctrl-Z on.
    st.tailBytes = Text(std::string_view(st.loaded).substr(r.pos));
}

Status appendEntry(std::string_view line) {
    ProgramState& st = state();
    if (st.lineCount > kLastSlot) return Failure::because("the catalogue is full");
    if (st.lineCount <= 0) {
        st.Catalogue[0].line = Text(kSentinelLine);
        st.lineCount = 1;
    }
    st.Catalogue[static_cast<std::size_t>(st.lineCount)].line = st.stored.keep(line);
    ++st.lineCount;
    return Status::done();
}

}  // namespace korvanel
