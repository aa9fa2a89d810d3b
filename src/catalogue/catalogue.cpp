/*
 * Loading "videos.dat" into the table (see catalogue.h for the reading rules).
 *
 * The file is read whole into the state's load buffer (one read of the size
 * it has, and the read that finds its end) and cut into lines there, in
 * place: each line and its title are stretches of the buffer, and only a line
 * holding NULs (or a CR kept as an ordinary byte) has its bytes moved, down
 * over what is dropped. Nothing is copied out, and the file is searched for
 * NUL bytes only once.
 *
 * A missing file is restored from "viddat.bak" when a cut-off save left only
 * that (and that is a regular file), and is otherwise created holding the
 * sentinel line; a videos.dat that links to nothing is refused. The bytes
 * from the first Ctrl-Z on are never read but kept for the next save. Any other failure
 * ends the program with a message: going on with an empty table would let the
 * next save overwrite a catalogue that could not be read.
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
#include <cerrno>
#include <cstring>
#include <string>

#include "catalogue/fileops.h"
#include "console/console.h"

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
    // Where the first NUL at or after some earlier pos is (or the end), kept
    // so the data is searched for NULs only once.
    std::size_t nextNul = 0;
};
constexpr const char* kSentinelBytes = "  000000Begin\r\n";

constexpr std::array<ShortText<4>, 6> kRatingLabels = {ShortText<4>(" -- "), ShortText<4>(" G  "),
                                                       ShortText<4>(" PG "), ShortText<4>("PG13"),
                                                       ShortText<4>(" R  "), ShortText<4>("NC17")};

[[noreturn]] void failWith(const std::string& what, int error) {
    throw ProgramEnd{kExitFailure, what + ": " + std::strerror(error)};
}

// Gives the name back to the previous catalogue a save left behind.
void restoreFromBackup(const CataloguePaths& paths) {
    FileOps& ops = fileOps();
    if (ops.renameFile(paths.backup.c_str(), paths.file.c_str()) != 0) {
        failWith("Could not restore " + catalogueFile() + " from " + splitPath(paths.backup).second,
                 errno);
    }
    ops.syncDirectory(paths.directory.c_str());
}

// videos.dat, or the file it links to, is missing: a save cut off left the
// catalogue in viddat.bak (restored only from a regular file, as only a
// regular file was ever put there), or there is none yet and a new one is
// made. A link to nothing is refused: its target is most likely on a drive
// that is not mounted, and a new catalogue would hide it.
void replaceMissingCatalogue() {
    std::string problem;
    const std::optional<CataloguePaths> paths = cataloguePaths(&problem);
    if (!paths)
        throw ProgramEnd{kExitFailure, "Could not open " + catalogueFile() + ": " + problem};
    if (const std::optional<std::string> kind = notAFile(paths->backup)) {
        throw ProgramEnd{kExitFailure, catalogueFile() + " is missing, and " + paths->backup +
                                           ", which could hold the catalogue, is " + *kind +
                                           ". Move it away to start a new catalogue."};
    }
    struct stat backup;
    if (::lstat(paths->backup.c_str(), &backup) == 0) {
        return restoreFromBackup(*paths);
    }
    if (paths->throughLink) {
        throw ProgramEnd{kExitFailure, catalogueFile() + " is a link to " +
                                           readLink(catalogueFile()).value_or("") +
                                           ", which does not exist (is its drive mounted?). "
                                           "Nothing was created."};
    }
    createMissingCatalogue();
}

// Opens videos.dat for reading, restoring or creating it when it is missing.
int openCatalogue() {
    for (int attempt = 0;; ++attempt) {
        const int fd =
            openFileRetrying(catalogueFile().c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0) return fd;
        if (errno != ENOENT || attempt > 0) failWith("Could not open " + catalogueFile(), errno);
        replaceMissingCatalogue();
    }
}

std::string readCatalogueBytes() {
    FileOps& ops = fileOps();
    const int fd = openCatalogue();
    struct stat st;
    int error = 0;
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
        ops.closeFile(fd);
        throw ProgramEnd{kExitFailure,
                         "Could not read " + catalogueFile() + ": not a regular file"};
    }
    std::string bytes;
    if (error == 0) error = readAll(fd, bytes, static_cast<std::size_t>(st.st_size));
    // Taken before the read: a change made while it runs shows at the save.
    if (error == 0) state().loadedFile = stampOf(st);
    ops.closeFile(fd);
    if (error != 0) failWith("Could not read " + catalogueFile(), error);
    return bytes;
}

// The position of the first NUL at or after pos, or the end.
std::size_t nulFrom(std::string_view data, std::size_t pos) {
    if (pos >= data.size()) return data.size();
    const void* nul = std::memchr(data.data() + pos, '\0', data.size() - pos);
    return nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - data.data())
                          : data.size();
}

// The position of the first CR or NUL at or after the reader's position, or
// the end: the bytes the reading rules look at one by one. The reader keeps
// the position of the next NUL, so a whole file is searched for NULs once.
std::size_t nextSpecial(LineReader& r) {
    if (r.nextNul < r.pos) r.nextNul = nulFrom(r.data, r.pos);
    const std::size_t limit = r.nextNul - r.pos;
    const void* cr = std::memchr(r.data.data() + r.pos, '\r', limit);
    return cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - r.data.data())
                         : r.nextNul;
}

// Reads the next line, handing its bytes to put(first, count) in order, a
// run of ordinary bytes at a time. put may overwrite bytes of the data
// before the reader's position, never after it.
template <typename Put>
void readLineBytes(LineReader& r, Put put) {
    const std::string_view data = r.data;
    const std::size_t size = data.size();
    bool afterOrdinaryLineFeed = false;
    while (r.pos < size) {
        const char* start = data.data() + r.pos;
        const std::size_t run = nextSpecial(r) - r.pos;
        if (run > 0) {
            afterOrdinaryLineFeed = start[run - 1] == '\n';
            put(start, run);
        }
        r.pos += run;
        if (r.pos >= size) break;
        const char c = data[r.pos++];
        if (c == '\0') {
            afterOrdinaryLineFeed = false;
            continue;
        }
        // A CR: ends the line, unless it follows an ordinary LF.
        if (!afterOrdinaryLineFeed) {
            if (r.pos < size && data[r.pos] == '\n') ++r.pos;
            return;
        }
        put(&c, 1);
        afterOrdinaryLineFeed = false;
    }
}

// The rating column's value: a digit gives its value, anything else 0 (as the
// leading number of a one-byte text).
int ratingDigit(std::string_view line) {
    if (line.size() < 6) return 0;
    const char c = line[5];
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

constexpr std::array<float, 10> kDigitValues = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// A slot's record line and its derived columns. The title is the line's own
// stretch from the seventh byte.
void fillSlot(Slot& s, Text text) {
    s.line = text;
    const std::string_view line = text;
    const std::size_t length = line.size();
    s.titleLength = length > 6 ? static_cast<int>(length - 6) : 0;
    s.volume = line.substr(0, 3);
    s.typeCode = length >= 4 ? line.substr(3, 2) : std::string_view();
    s.title = text.from(6);
    const auto rating = static_cast<std::size_t>(ratingDigit(line));
    s.ratingNumber = kDigitValues[rating];
    s.ratingLabel = rating < kRatingLabels.size() ? kRatingLabels[rating] : ShortText<4>();
}

LineReader makeReader(std::string_view bytes) {
    const std::size_t end = bytes.find(kCtrlZ);
    const std::string_view data = bytes.substr(0, end);
    return LineReader{data, 0, nulFrom(data, 0)};
}

bool atEndOfFile(const LineReader& r) {
    return r.pos >= r.data.size();
}

}  // namespace

void loadCatalogue() {
    loadFromBytes(readCatalogueBytes());
}

// Creates the file through a temporary name, so that a failure (a full disk)
// leaves no partial catalogue behind.
void createMissingCatalogue() {
    FileOps& ops = fileOps();
    const CataloguePaths paths = cataloguePaths(nullptr).value_or(CataloguePaths());
    const char* temporary = paths.temporary.c_str();
    ops.removeFile(temporary);
    int error = writeNewFile(temporary, kSentinelBytes, std::nullopt);
    if (error == 0 && ops.renameFile(temporary, paths.file.c_str()) != 0) {
        error = errno;
        ops.removeFile(temporary);
    }
    if (error == 0 && ops.syncDirectory(paths.directory.c_str()) != 0) error = errno;
    if (error != 0) failWith("Could not create " + catalogueFile(), error);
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
        // Most lines are a run of ordinary bytes ended by a CR that follows
        // no LF: taken as they stand. Any other line goes by every rule.
        const std::size_t special = nextSpecial(r);
        if (special < r.data.size() && store[special] == '\r' &&
            (special == first || store[special - 1] != '\n')) {
            end = special;
            r.pos = special + 1;
            if (r.pos < r.data.size() && store[r.pos] == '\n') ++r.pos;
        } else {
            readLineBytes(r, [&](const char* from, std::size_t count) {
                if (from != store + end) std::memmove(store + end, from, count);
                end += count;
            });
        }
        Slot& s = st.Catalogue[static_cast<std::size_t>(st.lineCount)];
        const Text line(std::string_view(store + first, end - first));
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

}  // namespace korvanel
