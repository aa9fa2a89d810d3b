/*
 * The program-wide state, all in one place so that a restart can discard it
 * as a whole: the catalogue table and its line count, the menu choice and
 * page counters, the output mode, device name and report channel.
 *
 * Nothing else in the program keeps state across a restart except the screen
 * model and the keys waiting to be read, which belong to the terminal.
 *
 * The texts of the table live in one store owned by the state: the file's
 * bytes as the load read them (lines are cut in place, so every line and
 * title the load finds is a stretch of it), followed by every text stored
 * since. The store only grows until the next restart, which every change to
 * the table ends in, and a slot's texts are stretches of it, not copies: a
 * full catalogue costs its file's size once, and a slot a few words.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/fileops.h"
#include "reports/channel.h"

namespace korvanel {

constexpr int kSlotCount = 751;  // slots 0..750; slot 0 holds the sentinel line
constexpr int kLastSlot = kSlotCount - 1;
inline constexpr const char* kSentinelLine = "  000000Begin";
inline constexpr const char* kCatalogueFile = "videos.dat";
inline constexpr const char* kBackupFile = "viddat.bak";

// A text of the table: a stretch of the state's text store, named by where
// it lies there, so it stays valid however the store is moved as it grows.
// A view taken from it lasts until the next text is stored. All-zero bytes
// are the empty text.
class Text {
  public:
    Text() = default;
    // Stores a copy of the bytes at the end of the store.
    Text& operator=(std::string_view bytes);
    // The text at offset..offset+size of the store.
    static Text at(std::size_t offset, std::size_t size) {
        Text t;
        if (size == 0) return t;
        if (offset > kLimit || size > kLimit - offset) storeFull();
        t.offset_ = static_cast<std::uint32_t>(offset);
        t.size_ = static_cast<std::uint32_t>(size);
        return t;
    }

    std::string_view view() const;
    operator std::string_view() const { return view(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { *this = Text(); }
    char operator[](std::size_t i) const { return view()[i]; }
    std::string_view substr(std::size_t pos, std::size_t n = std::string_view::npos) const {
        return view().substr(pos, n);
    }
    // The stretch from pos to the end, without copying.
    Text from(std::size_t pos) const {
        Text rest;
        if (pos < size_) {
            rest.offset_ = offset_ + static_cast<std::uint32_t>(pos);
            rest.size_ = size_ - static_cast<std::uint32_t>(pos);
        }
        return rest;
    }
    friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }

  private:
    static constexpr std::size_t kLimit = UINT32_MAX;
    // Ends the program: a text would lie beyond what a Text can name.
    [[noreturn]] static void storeFull();

    std::uint32_t offset_ = 0;
    std::uint32_t size_ = 0;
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
    // Scratch space of an edit.
    Text newVolume;
    Text newCode;
    Text newRating;
    Text newTitle;
};

struct ProgramState {
    ProgramState() = default;
    ProgramState(const ProgramState&) = delete;
    ProgramState& operator=(const ProgramState&) = delete;

    // Every text of the table (see Text).
    std::string texts;
    std::array<Slot, kSlotCount> Catalogue;
    int lineCount = 0;  // lines read by the last load, the sentinel included
    // The bytes of the file after its 751st line, or from its first Ctrl-Z on
    // (never read), kept so that a save writes them back unchanged.
    std::string tailBytes;
    // The file the last load read (or the last save wrote): a save over any
    // other file would lose what changed it.
    std::optional<FileStamp> loadedFile;

    int MenuChoice = 0;
    std::string choiceText;
    int titlePageCount = 0;
    int codePageCount = 0;
    int ratingPageCount = 0;

    int OutputMode = 0;  // 1 screen, 2 printer, 3 file
    std::string deviceName;
    ReportChannel channel;
};

ProgramState& state();
// Discards all program-wide state: every text empty, every number 0.
void resetState();

}  // namespace korvanel
