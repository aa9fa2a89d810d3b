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
 *    characters none of them a to z and a rating digit 0 to 5.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "console/textrules.h"
#include "support/reference_lines.h"
#include "transfer/transfer.h"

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
}

// The import, its messages on standard error dropped.
int quietImport() {
    std::fflush(stderr);
    dup2(gNull, STDERR_FILENO);
    const int status = importCommand("in.csv");
    std::fflush(stderr);
    dup2(gStderr, STDERR_FILENO);
    return status;
}

void checkNewLine(const std::string& line) {
    if (line.size() < 6) fail("a new line shorter than 6 characters");
    if (storedNumber(leadingNumber(line.substr(0, 3))) == 0) fail("a new line with volume 0");
    for (char c : line.substr(3, 2))
        if (c >= 'a' && c <= 'z') fail("a new line whose code is not upper-cased");
    if (line[5] < '0' || line[5] > '5') fail("a new line without a rating digit");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enterScratch();
    gInput = std::string_view(reinterpret_cast<const char*>(data), size);
    writeFile("videos.dat", kCatalogue);
    writeFile("in.csv", gInput);
    const int status = quietImport();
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
