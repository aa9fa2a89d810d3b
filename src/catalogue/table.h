/*
 * The catalogue table: the 751 slots of record lines with their derived
 * columns, the line count, and the bytes they are views of. A Table is a
 * plain value of its own, held by whoever works on a catalogue (a start-up
 * of the menu, a command), and every procedure of the catalogue takes the
 * table it works on; nothing here keeps anything across calls.
 *
 * The texts of a table never move while it lives: the file's bytes as the
 * load read them stay in one buffer that is not reallocated (lines are cut
 * in place, so every line and title the load finds is a stretch of it), and
 * every text stored since is copied once into storage that only grows
 * (TextStore). A slot's texts are views of those bytes, valid until the
 * table is destroyed or loaded again, and read without reaching any other
 * value. For that reason a table is neither copied nor moved.
 *
 * Reading rules (the file format is in catalogue.h): data ends at the
 * physical end or the first Ctrl-Z; a CR, an LF, or a CR followed by an LF
 * ends a line, so no line holds either; NUL bytes are dropped; a last line
 * without a line end is read in full. The first line is the sentinel line,
 * whatever it holds, unless it is an entry's record line (a volume whose
 * number is not 0, a two-character type code, a rating digit): then slot 0
 * gets the sentinel line and that line is entry 1, so the next save writes
 * the sentinel line before it. At most 751 lines (the sentinel line
 * included) go into the table; the bytes after them are kept (tailBytes)
 * for the next save.
 *
 * Entries are added in one place, appendEntry, which stores the line in slot
 * lineCount and counts it at once, so the entries are always the slots 1 to
 * lineCount-1 and a save writes exactly those.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/stamp.h"
#include "failure.h"

namespace korvanel {

constexpr int kSlotCount = 751;  // slots 0..750; slot 0 holds the sentinel line
constexpr int kLastSlot = kSlotCount - 1;
inline constexpr const char* kSentinelLine = "  000000Begin";

// A text of the table: a view of bytes that stay where they are until the
// table is discarded (the load's buffer, the table's TextStore, or a string
// literal). Made only explicitly, so that a temporary string cannot become
// one by accident; TextStore::keep copies bytes that would not last.
class Text {
  public:
    constexpr Text() = default;
    constexpr explicit Text(std::string_view bytes) : bytes_(bytes) {}

    constexpr std::string_view view() const { return bytes_; }
    constexpr operator std::string_view() const { return bytes_; }
    constexpr std::size_t size() const { return bytes_.size(); }
    constexpr bool empty() const { return bytes_.empty(); }
    constexpr void clear() { bytes_ = {}; }
    constexpr char operator[](std::size_t i) const { return bytes_[i]; }
    constexpr std::string_view substr(std::size_t pos,
                                      std::size_t n = std::string_view::npos) const {
        return bytes_.substr(pos, n);
    }
    // The stretch from pos to the end (empty past it), without copying.
    constexpr Text from(std::size_t pos) const {
        return pos < bytes_.size() ? Text(bytes_.substr(pos)) : Text();
    }
    friend constexpr bool operator==(const Text& a, std::string_view b) { return a.bytes_ == b; }

  private:
    std::string_view bytes_;
};

// Storage for the texts stored after the load (an added or edited line, an
// edit's scratch columns): each is copied once into memory that only grows
// and never moves, so every Text it gives stays valid while the store lives.
class TextStore {
  public:
    TextStore() = default;
    TextStore(const TextStore&) = delete;
    TextStore& operator=(const TextStore&) = delete;

    // A copy of the bytes (which may be another text of the table).
    Text keep(std::string_view bytes);
    // True once any text has been stored.
    bool used() const { return memory_.has_value(); }

  private:
    // Made at the first store: making one asks the C++ library for its
    // default resource, whose code a start-up that stores nothing would
    // otherwise page in.
    std::optional<std::pmr::monotonic_buffer_resource> memory_;
};

// A text of at most N bytes held in place: the short derived columns, which
// can never be longer.
template <std::size_t N>
class ShortText {
  public:
    constexpr ShortText() = default;
    // The text of a literal of at most N characters.
    template <std::size_t M>
    constexpr explicit ShortText(const char (&text)[M]) : length_(M - 1) {
        static_assert(M - 1 <= N);
        for (std::size_t i = 0; i + 1 < M; ++i) bytes_[i] = text[i];
    }
    // Keeps the first N bytes; the columns held this way are never longer.
    ShortText& operator=(std::string_view text) {
        if (text.size() >= N) {
            std::memcpy(bytes_.data(), text.data(), N);
            length_ = N;
        } else {
            bytes_.fill('\0');
            for (std::size_t i = 0; i < text.size(); ++i) bytes_[i] = text[i];
            length_ = static_cast<std::uint8_t>(text.size());
        }
        return *this;
    }
    std::string_view view() const { return {bytes_.data(), length_}; }
    operator std::string_view() const { return view(); }
    std::size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }
    void clear() { length_ = 0; }
    friend bool operator==(const ShortText& a, std::string_view b) { return a.view() == b; }

  private:
    std::array<char, N> bytes_{};
    std::uint8_t length_ = 0;
};

struct Slot {
    Text line;  // the record line
    // Derived by the load from line; never brought up to date in place.
    // (Held next to the line, short columns last, so the slot packs and a
    // load writes one stretch of it.)
    Text title;
    float ratingNumber = 0;
    int titleLength = 0;
    ShortText<3> volume;
    ShortText<2> typeCode;
    ShortText<4> ratingLabel;
};

// Scratch space of an edit, one for each slot.
struct EditColumns {
    Text newVolume;
    Text newCode;
    Text newRating;
    Text newTitle;
};

// A catalogue in memory.
struct Table {
    Table() = default;
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // The file's bytes as the last load read them, cut into lines in place;
    // not reallocated until the next load, which empties the table first.
    std::string loaded;
    // Every text stored since the load.
    TextStore stored;
    std::array<Slot, kSlotCount> Catalogue;
    // The edit's scratch columns of every slot, made by the first edit (see
    // editColumns): kept apart from the slots, which every start-up fills,
    // so that a start-up and the menu touch none of their memory.
    std::unique_ptr<std::array<EditColumns, kSlotCount>> edits;
    int lineCount = 0;  // lines read by the last load, the sentinel included
    // The bytes of the file after its 751st line, or from its first Ctrl-Z on
    // (never read), a stretch of `loaded`, kept so that a save writes them
    // back unchanged.
    Text tailBytes;
    // The file the last load read (or the last save wrote): a save over any
    // other file would lose what changed it.
    std::optional<FileStamp> loadedFile;
};

// Fills the table from a file's bytes, which become its load buffer: lines,
// lineCount, tailBytes and the derived columns; the lines and texts the
// table held are dropped first (loadedFile is the file load's to set).
// Given one, every so many lines (and after a long line) it calls pause,
// where an end the user asked for can be taken.
void loadFromBytes(Table& table, std::string bytes, void (*pause)() = nullptr);

// The record lines of the entries a catalogue's bytes hold, in order, as a
// load reads them (the sentinel line is not one).
std::vector<std::string> entryLines(std::string bytes);

// The bytes a save writes: every non-empty line of slots 0..lineCount-1,
// each with CR LF, then the kept tail.
std::string catalogueBytes(const Table& table);

// Stores a record line as the entry after the last one and counts it; a
// table with no sentinel line (an empty file) gets it first, so the entry is
// never taken for it. Fails, with nothing stored, when the table is full.
Status appendEntry(Table& table, std::string_view line);

// The edit's scratch columns of a slot, all empty until an edit stores them;
// the first call makes them for every slot.
EditColumns& editColumns(Table& table, int slot);

}  // namespace korvanel
