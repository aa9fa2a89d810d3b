/*
 * Loading "videos.dat" into the table (see catalogue.h for the reading rules).
 *
 * The file is read whole into memory and then cut into lines. A missing file
 * is restored from "viddat.bak" when a cut-off save left only that, and is
 * otherwise created holding the sentinel line. Any other failure ends the
 * program with a message: going on with an empty table would let the next
 * save overwrite a catalogue that could not be read.
 *
 * Derived columns never go negative: a record line shorter than six
 * characters has an empty title and titleLength 0.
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
#include "console/textrules.h"

namespace korvanel {

namespace {

constexpr char kCtrlZ = 26;
constexpr const char* kSentinelBytes = "  000000Begin\r\n";

const std::array<const char*, 6> kRatingLabels = {" -- ", " G  ", " PG ", "PG13", " R  ", "NC17"};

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
    if (error == 0) error = readAll(fd, bytes);
    ops.closeFile(fd);
    if (error != 0) failWith("Could not read videos.dat", error);
    return bytes;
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
    bool afterOrdinaryLineFeed = false;
    while (r.pos < r.data.size()) {
        const char c = r.data[r.pos++];
        if (c == '\0') {
            afterOrdinaryLineFeed = false;
            continue;
        }
        if (c == '\r' && !afterOrdinaryLineFeed) {
            if (r.pos < r.data.size() && r.data[r.pos] == '\n') ++r.pos;
            return line;
        }
        line.push_back(c);
        afterOrdinaryLineFeed = (c == '\n');
    }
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

void loadFromBytes(std::string_view bytes) {
    ProgramState& st = state();
    st.Catalogue.fill(Slot{});
    st.lineCount = 0;
    LineReader r = makeReader(bytes);
    while (!atEndOfFile(r)) {
        st.Catalogue[static_cast<std::size_t>(st.lineCount)].line = readFileLine(r);
        ++st.lineCount;
        if (st.lineCount > kLastSlot) break;
    }
    st.tailBytes = std::string(r.data.substr(r.pos));
    deriveColumns();
}

void deriveColumns() {
    ProgramState& st = state();
    for (int i = 1; i < st.lineCount; ++i) {
        Slot& s = st.Catalogue[static_cast<std::size_t>(i)];
        const long length = static_cast<long>(s.line.size());
        s.titleLength = static_cast<int>(std::max(0L, length - 6));
        s.volume = leftPart(s.line, 3);
        s.typeCode = middlePart(s.line, 4, 2);
        s.title = rightPart(s.line, s.titleLength);
        s.ratingNumber = storedNumber(leadingNumber(middlePart(s.line, 6, 1)));
        s.ratingLabel.clear();
        for (int k = 0; k < static_cast<int>(kRatingLabels.size()); ++k) {
            if (s.ratingNumber == static_cast<float>(k)) s.ratingLabel = kRatingLabels[k];
        }
    }
}

}  // namespace korvanel
