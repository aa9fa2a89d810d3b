/*
 * Fuzz target for loading a catalogue file: the input is the whole file, any
 * bytes. It is loaded into the table as start-up loads "videos.dat", then the
 * bytes a save would write are built from the table and loaded again.
 *
 * Checked for every input:
 *  - the lines in the table are those an independent reader of the file
 *    rules finds (data ends at the end or the first Ctrl-Z; a CR, an LF or
 *    CR LF ends a line; NULs dropped): the first 751, or the sentinel line
 *    and the first 750 when the first line is an entry's record line;
 *  - lineCount is 0..751 and every slot from lineCount on is empty;
 *  - the derived columns are those of the record lines, each rating label
 *    one of the six or empty;
 *  - a save loses and alters nothing: the non-empty lines of the saved bytes,
 *    read back, are the non-empty lines of the table followed by those of
 *    the kept tail, in the same order, and saving the reloaded table gives
 *    the same lines again.
 */
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/table.h"
#include "console/textrules.h"
#include "support/reference_lines.h"

using namespace korvanel;

namespace {

std::string_view gInput;

std::string hex(std::string_view bytes) {
    return testing::hexBytes(bytes, 96);
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "load invariant broken: %s\ninput (%zu bytes):%s\n", what.c_str(),
                 gInput.size(), hex(gInput).c_str());
    std::abort();
}

std::vector<std::string> nonEmpty(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (!l.empty()) out.push_back(l);
    return out;
}

void compareLines(const std::vector<std::string>& got, const std::vector<std::string>& want,
                  const char* what) {
    if (got == want) return;
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    std::string detail = std::string(what) + ": " + std::to_string(got.size()) + " lines, " +
                         std::to_string(want.size()) + " expected; first difference at line " +
                         std::to_string(i + 1);
    if (i < got.size()) detail += "\n  got     " + hex(got[i]);
    if (i < want.size()) detail += "\n  expected" + hex(want[i]);
    fail(detail);
}

void checkTable(const Table& st, const std::vector<std::string>& expectedLines) {
    const std::size_t count = expectedLines.size();
    if (st.lineCount != static_cast<int>(count))
        fail("lineCount " + std::to_string(st.lineCount) + ", expected " + std::to_string(count));
    for (int i = 0; i < kSlotCount; ++i) {
        const Slot& s = st.Catalogue[static_cast<std::size_t>(i)];
        if (i >= st.lineCount) {
            if (!s.line.empty())
                fail("slot " + std::to_string(i) + " after the lines is not empty");
            continue;
        }
        if (std::string_view(s.line) != expectedLines[static_cast<std::size_t>(i)])
            fail("slot " + std::to_string(i) + " holds" + hex(s.line) + "\n  expected" +
                 hex(expectedLines[static_cast<std::size_t>(i)]));
        if (i == 0) continue;
        if (s.volume != leftPart(s.line, 3)) fail("volume of slot " + std::to_string(i));
        if (s.typeCode != middlePart(s.line, 4, 2)) fail("type code of slot " + std::to_string(i));
        if (s.line.size() >= 6) {
            if (s.titleLength != static_cast<int>(s.line.size()) - 6 || s.title != s.line.substr(6))
                fail("title of slot " + std::to_string(i));
        }
        static const char* const kLabels[] = {" -- ", " G  ", " PG ", "PG13", " R  ", "NC17"};
        const char r = s.line.size() >= 6 ? s.line[5] : ' ';
        const std::string want = (r >= '0' && r <= '5')   ? kLabels[r - '0']
                                 : (r >= '6' && r <= '9') ? ""
                                                          : kLabels[0];
        if (s.ratingLabel != want) fail("rating label of slot " + std::to_string(i));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    gInput = bytes;
    std::string tail;
    const std::vector<std::string> table = testing::referenceTable(bytes, &tail);
    // What a save writes: the table's lines, then the tail as it was.
    std::vector<std::string> lines = table;
    for (std::string& l : testing::referenceLines(tail)) lines.push_back(std::move(l));

    std::string saved;
    {
        const auto fresh = std::make_unique<Table>();
        loadFromBytes(*fresh, bytes);
        checkTable(*fresh, table);
        saved = catalogueBytes(*fresh);
        compareLines(nonEmpty(testing::referenceLines(saved)), nonEmpty(lines),
                     "the save changed the lines");
    }
    const auto fresh = std::make_unique<Table>();
    loadFromBytes(*fresh, saved);
    const std::string savedAgain = catalogueBytes(*fresh);
    compareLines(nonEmpty(testing::referenceLines(savedAgain)),
                 nonEmpty(testing::referenceLines(saved)), "a second save changed the lines");
    return 0;
}
