/*
 * Fuzz target for importing a CSV file: the input is the whole CSV file, any
 * bytes. It is imported into a small catalogue in a directory of the
 * target's own, which is put back before every input.
 *
 * Checked for every input:
 *  - a refused import (status 1) leaves videos.dat byte for byte as it was;
 *  - an accepted one (status 0) leaves the old bytes as they were, followed
 *    by new lines each ended by CR LF, and the independent reader of the file
 *    rules finds the old lines and then exactly those new lines: none split,
 *    joined or cut short;
 *  - every new line is a well-formed record line: a volume of three
 *    characters whose leading number is not 0, a type code of two
 *    characters none of them a to z and a rating digit.
 *
 * The same input also spells a catalogue of well-formed entries as a hand
 * edit could leave it: lines ended by CR LF, LF or CR, empty lines, NUL
 * bytes in titles, a tail after a Ctrl-Z, more lines than the table holds.
 * Its export must succeed; imported into an empty folder it must give the
 * entries a save of it would write, none lost or changed; and the export of
 * that catalogue must be the same CSV, byte for byte.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "commands/export.h"
#include "commands/import.h"
#include "console/textrules.h"
#include "support/reference_lines.h"

using namespace korvanel;

namespace {

const std::string kCatalogue = "  000000Begin\r\n  7SF3Alien\r\n 12DR2Heat\r\n";

std::string_view gInput;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "import invariant broken: %s\ninput (%zu bytes):%s\n", what.c_str(),
                 gInput.size(), testing::hexBytes(gInput, 96).c_str());
    std::abort();
}

void writeFile(const char* path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) fail(std::string("cannot write ") + path);
}

std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int gNull = -1;
int gStderr = -1;

// Moves into a fresh directory of the target's own; the command's output is
// kept off the fuzzer's.
void enterScratch() {
    static bool done = false;
    if (done) return;
    done = true;
    std::string dir =
        std::string(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp") +
        "/korvanel-import-fuzz-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr || chdir(dir.c_str()) != 0) fail("no scratch directory");
    gNull = open("/dev/null", O_WRONLY);
    gStderr = dup(STDERR_FILENO);
    if (gNull < 0 || gStderr < 0) fail("cannot open /dev/null");
    dup2(gNull, STDOUT_FILENO);
    if (mkdir("from", 0700) != 0 || mkdir("to", 0700) != 0) fail("no round trip folders");
}

void checkNewLine(const std::string& line) {
    if (line.size() < 6) fail("a new line shorter than 6 characters");
    if (storedNumber(leadingNumber(line.substr(0, 3))) == 0) fail("a new line with volume 0");
    for (char c : line.substr(3, 2))
        if (c >= 'a' && c <= 'z') fail("a new line whose code is not upper-cased");
    if (line[5] < '0' || line[5] > '9') fail("a new line without a rating digit");
}

// A byte for a column that must keep its width: none that the load drops
// (NUL) or that ends a line or the data, and no lower-case letter (the
// import upper-cases codes).
char columnByte(unsigned char c) {
    if (c == 0 || c == '\n' || c == '\r' || c == 26) return 'X';
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    return static_cast<char>(c);
}

// The catalogue the input spells, from its bytes one after another: a
// record line (volume 1 to 999, two code bytes, a rating digit, a title of
// up to 31 bytes that may hold NULs) with a line end of CR LF, LF or CR; an
// empty line; or a Ctrl-Z and the rest of the input as the tail.
std::string catalogueFrom(std::string_view in) {
    static constexpr const char* kEnds[] = {"\r\n", "\n", "\r"};
    std::string out = "  000000Begin\r\n";
    std::size_t pos = 0;
    const auto next = [&]() -> unsigned char {
        return pos < in.size() ? static_cast<unsigned char>(in[pos++]) : 0;
    };
    while (pos < in.size()) {
        const unsigned char kind = next() % 16;
        if (kind == 15) {
            out += '\x1a';
            out += in.substr(pos);
            break;
        }
        if (kind != 14) {
            char volume[8];
            std::snprintf(volume, sizeof volume, "%3d", next() % 999 + 1);
            out += volume;
            out += columnByte(next());
            out += columnByte(next());
            out += static_cast<char>('0' + next() % 10);
            for (int length = next() % 32; length > 0; --length) {
                const unsigned char c = next();
                out += c == '\n' || c == '\r' || c == 26 ? '.' : static_cast<char>(c);
            }
        }
        out += kEnds[next() % 3];
    }
    return out;
}

// The entries an export of the catalogue's bytes should give: the non-empty
// lines among those the table holds (a save drops the empty ones).
std::vector<std::string> expectedEntries(const std::string& bytes) {
    const std::vector<std::string> lines = testing::referenceLines(bytes);
    std::vector<std::string> entries;
    for (std::size_t i = 1; i < lines.size() && i < 751; ++i)
        if (!lines[i].empty()) entries.push_back(lines[i]);
    return entries;
}

int exportTo(const std::string& path) {
    return exportCommand(cli::ExportOptions{path, false});
}

int importFrom(const std::string& path) {
    return importCommand(cli::ImportOptions{path, false});
}

// The command with its messages on standard error dropped.
int quietly(int (*command)(const std::string&), const char* path) {
    std::fflush(stderr);
    dup2(gNull, STDERR_FILENO);
    const int status = command(path);
    std::fflush(stderr);
    dup2(gStderr, STDERR_FILENO);
    return status;
}

// Export, import into an empty folder, export again.
void checkRoundTrip() {
    const std::string catalogue = catalogueFrom(gInput);
    if (chdir("from") != 0) fail("no folder from");
    writeFile("videos.dat", catalogue);
    if (quietly(exportTo, "../first.csv") != 0)
        fail("the export refused a catalogue of well-formed entries");
    if (chdir("../to") != 0) fail("no folder to");
    std::remove("videos.dat");
    if (quietly(importFrom, "../first.csv") != 0) fail("the export's CSV was not imported");
    const std::vector<std::string> imported = testing::referenceLines(readFile("videos.dat"));
    if (std::vector<std::string>(imported.begin() + (imported.empty() ? 0 : 1), imported.end()) !=
        expectedEntries(catalogue))
        fail("the round trip did not give back the entries a save writes");
    // No entries: nothing was saved, and there is no catalogue to export.
    const bool saved = access("videos.dat", F_OK) == 0;
    if (saved && quietly(exportTo, "../second.csv") != 0)
        fail("the imported catalogue's export failed");
    if (chdir("..") != 0) fail("cannot go back");
    if (!saved) return;
    if (readFile("first.csv") != readFile("second.csv"))
        fail("export, import and export gave a different CSV");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enterScratch();
    gInput = std::string_view(reinterpret_cast<const char*>(data), size);
    writeFile("videos.dat", kCatalogue);
    writeFile("in.csv", gInput);
    checkRoundTrip();
    const int status = quietly(importFrom, "in.csv");
    const std::string after = readFile("videos.dat");
    if (status != 0) {
        if (status != 1) fail("exit status " + std::to_string(status));
        if (after != kCatalogue) fail("a refused import changed videos.dat");
        return 0;
    }
    if (after.compare(0, kCatalogue.size(), kCatalogue) != 0) fail("the old entries changed");
    const std::vector<std::string> oldLines = testing::referenceLines(kCatalogue);
    const std::vector<std::string> lines = testing::referenceLines(after);
    if (lines.size() < oldLines.size()) fail("fewer lines than before");
    // The new lines as written, each up to its CR LF.
    std::string_view added = std::string_view(after).substr(kCatalogue.size());
    std::size_t count = 0;
    while (!added.empty()) {
        const std::size_t end = added.find("\r\n");
        if (end == std::string_view::npos) fail("a new line without CR LF");
        const std::string line(added.substr(0, end));
        if (line.find_first_of(std::string_view("\r\n\x1a\0", 4)) != std::string::npos)
            fail("a new line holding CR, LF, Ctrl-Z or NUL");
        checkNewLine(line);
        if (oldLines.size() + count >= lines.size()) fail("a new line was not read back");
        if (lines[oldLines.size() + count] != line) fail("a new line reads back differently");
        added.remove_prefix(end + 2);
        ++count;
    }
    if (lines.size() != oldLines.size() + count) fail("the new lines read back as more lines");
    return 0;
}
