/*
 * The catalogue table (see table.h): reading a file's bytes into it, writing
 * it back as bytes, and the texts stored after a load.
 *
 * The bytes are cut into lines where they lie: each line and its title are
 * stretches of the load buffer, and only a line holding NULs has its bytes
 * moved, down over what is dropped. Nothing is copied out.
 *
 * Derived columns are set as each line is read. They never go negative: a
 * record line shorter than six characters has an empty title and titleLength
 * 0. The rating is the leading number of the one-byte rating column, which is
 * the digit's value or 0.
 */
#include "catalogue/table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "catalogue/record_line.h"
#include "console/textrules.h"

namespace korvanel {

namespace {

constexpr char kCtrlZ = 26;
// The pause is called every so many lines, and after any line long enough
// to have taken a while.
constexpr int kPauseLines = 64;
constexpr std::size_t kLongLine = 1 << 16;

// A file's bytes being read line by line.
struct LineReader {
    std::string_view data;  // up to, not including, the first Ctrl-Z
    std::size_t pos = 0;
};

constexpr std::array<ShortText<4>, 6> kRatingLabels = {ShortText<4>(" -- "), ShortText<4>(" G  "),
                                                       ShortText<4>(" PG "), ShortText<4>("PG13"),
                                                       ShortText<4>(" R  "), ShortText<4>("NC17")};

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

// A table that was loaded, or had texts stored, since it was made is
// emptied first; a fresh table is empty, as every load after a restart
// finds it. The bytes become the load's buffer and each line is read where
// it lies: its bytes are moved down only over the NULs and line ends inside
// it (`end` is where its next byte goes, never past where the reader is), so
// almost every line is left exactly where it was. The buffer is not
// reallocated afterwards: the tail, too, stays a stretch of it.
void loadFromBytes(Table& table, std::string bytes, void (*pause)()) {
    if (table.lineCount != 0 || !table.loaded.empty() || table.stored.used())
        table.Catalogue.fill(Slot());
    table.edits.reset();
    table.loaded = std::move(bytes);
    table.lineCount = 0;
    LineReader r = makeReader(table.loaded);
    char* const store = table.loaded.data();
    while (!atEndOfFile(r) && table.lineCount < kSlotCount) {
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
        if (table.lineCount == 0 && record_line::isEntryLine(line)) {
            // A file made without the sentinel line: its first line is entry
            // 1, and the next save writes the sentinel line before it.
            table.Catalogue[0].line = Text(kSentinelLine);
            ++table.lineCount;
        }
        Slot& s = table.Catalogue[static_cast<std::size_t>(table.lineCount)];
        if (table.lineCount > 0) {
            fillSlot(s, line);
        } else {
            s.line = line;
        }
        ++table.lineCount;
        if (pause != nullptr && (table.lineCount % kPauseLines == 0 || end - first > kLongLine))
            pause();
    }
    // From where the table stops: the lines after the 751st and everything
    // from the first Ctrl-Z on.
    table.tailBytes = Text(std::string_view(table.loaded).substr(r.pos));
}

Status appendEntry(Table& table, std::string_view line) {
    if (table.lineCount > kLastSlot) return Failure::because("the catalogue is full (750 entries)");
    if (table.lineCount <= 0) {
        table.Catalogue[0].line = Text(kSentinelLine);
        table.lineCount = 1;
    }
    table.Catalogue[static_cast<std::size_t>(table.lineCount)].line = table.stored.keep(line);
    ++table.lineCount;
    return Status::done();
}

std::vector<std::string> entryLines(std::string bytes) {
    const auto table = std::make_unique<Table>();
    loadFromBytes(*table, std::move(bytes));
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(std::max(table->lineCount - 1, 0)));
    for (int i = 1; i < table->lineCount; ++i)
        lines.emplace_back(table->Catalogue[static_cast<std::size_t>(i)].line.view());
    return lines;
}

std::string catalogueBytes(const Table& table) {
    const int end = std::min(table.lineCount, kSlotCount);  // the lines read and the entries added
    std::string bytes;
    for (int i = 0; i < end; ++i) {
        // No line holds a CR or an LF: each ends a line when read, and
        // neither can be typed or imported.
        const std::string_view line = table.Catalogue[static_cast<std::size_t>(i)].line;
        // The sentinel's slot always gives its line, empty or not: otherwise
        // the first entry would be read back as the sentinel line.
        if (line.empty() && !(i == 0 && table.lineCount > 0)) continue;
        bytes += line;
        bytes += "\r\n";
    }
    bytes += table.tailBytes;
    return bytes;
}

EditColumns& editColumns(Table& table, int slot) {
    if (!table.edits) table.edits = std::make_unique<std::array<EditColumns, kSlotCount>>();
    return (*table.edits)[static_cast<std::size_t>(slot)];
}

Text TextStore::keep(std::string_view bytes) {
    if (!memory_) memory_.emplace();
    if (bytes.empty()) return Text();
    char* copy = static_cast<char*>(memory_->allocate(bytes.size(), 1));
    std::memcpy(copy, bytes.data(), bytes.size());
    return Text(std::string_view(copy, bytes.size()));
}

}  // namespace korvanel
