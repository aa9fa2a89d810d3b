/*
 * Loading "videos.dat" into the table (see catalogue.h for the reading rules).
 *
 * The file is read whole into memory (one read of the size it has, and the
 * read that finds its end) and then cut into lines: runs of ordinary bytes
 * are copied into each slot's text at once, and the file is searched for NUL
 * bytes only once. A missing file is restored from "viddat.bak" when a
 * cut-off save left only that, and is otherwise created holding the sentinel
 * line. Any other failure ends the program with a message: going on with an
 * empty table would let the next save overwrite a catalogue that could not
 * be read.
 *
 * Derived columns are assigned into the slot's own texts as each line is
 * read. They never go negative: a record line shorter than six characters
 * has an empty title and titleLength 0. The rating is the leading number of
 * the one-byte rating column, which is the digit's value or 0.
 */
#include "catalogue/catalogue.h"

#include <fcntl.h>
#include <sys/stat.h>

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
constexpr const char* kSentinelBytes = "  000000Begin\r\n";

constexpr std::array<std::string_view, 6> kRatingLabels = {" -- ", " G  ", " PG ",
                                                           "PG13", " R  ", "NC17"};

[[noreturn]] void failWith(const char* what, int error) {
    throw ProgramEnd{kExitFailure, std::string(what) + ": " + std::strerror(error)};
}

bool pathExists(const char* path) {
    struct stat st;
    return ::lstat(path, &st) == 0;
}

// Gives the name videos.dat back to the previous catalogue a save left behind.
void restoreFromBackup() {
    FileOps& ops = fileOps();
    if (ops.renameFile(kBackupFile, kCatalogueFile) != 0) {
        failWith("Could not restore videos.dat from viddat.bak", errno);
    }
    ops.syncDirectory(".");
}

// Opens videos.dat for reading, restoring or creating it when it is missing.
int openCatalogue() {
    FileOps& ops = fileOps();
    for (int attempt = 0;; ++attempt) {
        int fd;
        do {
            fd = ops.openFile(kCatalogueFile, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) return fd;
        if (errno != ENOENT || attempt > 0) failWith("Could not open videos.dat", errno);
        if (pathExists(kBackupFile)) {
            restoreFromBackup();
        } else {
            createMissingCatalogue();
        }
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
        throw ProgramEnd{kExitFailure, "Could not read videos.dat: not a regular file"};
    }
    std::string bytes;
    if (error == 0) error = readAll(fd, bytes, static_cast<std::size_t>(st.st_size));
    ops.closeFile(fd);
    if (error != 0) failWith("Could not read videos.dat", error);
    return bytes;
}

// The position of the first NUL at or after pos, or the end.
std::size_t nulFrom(std::string_view data, std::size_t pos) {
    if (pos >= data.size()) return data.size();
    const void* nul = std::memchr(data.data() + pos, '\0', data.size() - pos);
    return nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - data.data())
                          : data.size();
}

// Reads the next line into line (replacing what it held). Runs of ordinary
// bytes are copied at once; only CRs and NULs are looked at one by one.
// nextNul, when given, holds the position of the next NUL (or the end) and is
// kept up to date, so a whole file is searched for NULs only once; without
// it each run is searched on its own.
template <typename Text>
void readLineInto(LineReader& r, Text& line, std::size_t* nextNul) {
    line.clear();
    const std::string_view data = r.data;
    const std::size_t size = data.size();
    bool afterOrdinaryLineFeed = false;
    while (r.pos < size) {
        const char* start = data.data() + r.pos;
        std::size_t limit = size - r.pos;
        if (nextNul != nullptr) {
            if (*nextNul < r.pos) *nextNul = nulFrom(data, r.pos);
            limit = *nextNul - r.pos;
        }
        const void* cr = std::memchr(start, '\r', limit);
        std::size_t run =
            cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - start) : limit;
        if (nextNul == nullptr) {
            const void* nul = std::memchr(start, '\0', run);
            if (nul != nullptr)
                run = static_cast<std::size_t>(static_cast<const char*>(nul) - start);
        }
        if (run > 0) {
            line.append(start, run);
            afterOrdinaryLineFeed = start[run - 1] == '\n';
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
        line.push_back(c);
        afterOrdinaryLineFeed = false;
    }
}

// The rating column's value: a digit gives its value, anything else 0 (as the
// leading number of a one-byte text).
float ratingDigit(std::string_view line) {
    if (line.size() < 6) return 0;
    const char c = line[5];
    return c >= '0' && c <= '9' ? static_cast<float>(c - '0') : 0.0f;
}

// The members clearSlot knows of; a member added to Slot fails the check below.
struct KnownSlotMembers {
    std::pmr::string line;
    std::string volume, typeCode;
    float ratingNumber;
    std::string ratingLabel;
    int titleLength;
    std::pmr::string title;
    std::string newVolume, newCode, newRating, newTitle;
};
static_assert(sizeof(Slot) == sizeof(KnownSlotMembers), "clearSlot must clear every member");

// Empties every text of a slot and zeroes its numbers, as a new slot. Texts
// that are empty already are only read, not written.
void clearSlot(Slot& s) {
    s.ratingNumber = 0;
    s.titleLength = 0;
    if ((s.line.size() | s.volume.size() | s.typeCode.size() | s.ratingLabel.size() |
         s.title.size() | s.newVolume.size() | s.newCode.size() | s.newRating.size() |
         s.newTitle.size()) == 0) {
        return;
    }
    s.line.clear();
    s.volume.clear();
    s.typeCode.clear();
    s.ratingLabel.clear();
    s.title.clear();
    s.newVolume.clear();
    s.newCode.clear();
    s.newRating.clear();
    s.newTitle.clear();
}

// A slot's derived columns from its record line, assigned into the slot's
// own texts.
void deriveSlot(Slot& s) {
    const std::string_view line = s.line;
    const std::size_t length = line.size();
    s.titleLength = length > 6 ? static_cast<int>(length - 6) : 0;
    s.volume.assign(line.substr(0, 3));
    if (length >= 4) {
        s.typeCode.assign(line.substr(3, 2));
    } else {
        s.typeCode.clear();
    }
    if (length > 6) {
        s.title.assign(line.substr(6));
    } else {
        s.title.clear();
    }
    s.ratingNumber = ratingDigit(line);
    const auto rating = static_cast<std::size_t>(s.ratingNumber);
    if (rating < kRatingLabels.size()) {
        s.ratingLabel.assign(kRatingLabels[rating]);
    } else {
        s.ratingLabel.clear();
    }
}

}  // namespace

LineReader makeReader(std::string_view bytes) {
    const std::size_t end = bytes.find(kCtrlZ);
    return LineReader{bytes.substr(0, end), 0};
}

bool atEndOfFile(const LineReader& r) {
    return r.pos >= r.data.size();
}

std::string readFileLine(LineReader& r) {
    std::string line;
    readLineInto(r, line, nullptr);
    return line;
}

void loadCatalogue() {
    loadFromBytes(readCatalogueBytes());
}

// Creates the file through a temporary name, so that a failure (a full disk)
// leaves no partial catalogue behind.
void createMissingCatalogue() {
    FileOps& ops = fileOps();
    ops.removeFile(kTemporaryFile);
    int error = writeNewFile(kTemporaryFile, kSentinelBytes, std::nullopt);
    if (error == 0 && ops.renameFile(kTemporaryFile, kCatalogueFile) != 0) {
        error = errno;
        ops.removeFile(kTemporaryFile);
    }
    if (error == 0 && ops.syncDirectory(".") != 0) error = errno;
    if (error != 0) failWith("Could not create videos.dat", error);
}

// Each slot is emptied just before its line is read into it, and the rest
// after the last line, so the table is gone through once.
void loadFromBytes(std::string_view bytes) {
    ProgramState& st = state();
    st.lineCount = 0;
    LineReader r = makeReader(bytes);
    std::size_t nextNul = nulFrom(r.data, 0);
    while (!atEndOfFile(r)) {
        Slot& s = st.Catalogue[static_cast<std::size_t>(st.lineCount)];
        clearSlot(s);
        readLineInto(r, s.line, &nextNul);
        if (st.lineCount > 0) deriveSlot(s);
        ++st.lineCount;
        if (st.lineCount > kLastSlot) break;
    }
    for (std::size_t i = static_cast<std::size_t>(st.lineCount); i < st.Catalogue.size(); ++i) {
        clearSlot(st.Catalogue[i]);
    }
    st.tailBytes.assign(r.data.substr(r.pos));
}

void deriveColumns() {
    ProgramState& st = state();
    for (int i = 1; i < st.lineCount; ++i) deriveSlot(st.Catalogue[static_cast<std::size_t>(i)]);
}

}  // namespace korvanel
