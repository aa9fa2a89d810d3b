/*
 * Keys as the console sees them, and the byte-stream decoder that turns
 * terminal input into keys.
 *
 * A key is either a character byte (0..255, in the code page 437 set the
 * program stores) or one of the named keys below. Named keys have no
 * character; pollKey reports them as two bytes, 0 and a scan code, which the
 * table in keys.cpp holds.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvanel {

enum KeyCode : int {
    // 0..255: a character byte. 27 is Esc, 13 Enter, 8 Backspace, 3 Ctrl-C.
    KeyUp = 256,
    KeyDown,
    KeyLeft,
    KeyRight,
    KeyHome,
    KeyEnd,
    KeyPageUp,
    KeyPageDown,
    KeyInsert,
    KeyDelete,
    KeyF1,
    KeyF2,
    KeyF3,
    KeyF4,
    KeyF5,
    KeyF6,
    KeyF7,
    KeyF8,
    KeyF9,
    KeyF10,
    KeyF11,
    KeyF12,
    KeyUnknown,     // a sequence the decoder did not recognise: a key without a character
    KeyUnstorable,  // a typed character with no code page 437 byte: it cannot be stored
};

constexpr int kKeyEnter = 13;
constexpr int kKeyEsc = 27;
constexpr int kKeyBackspace = 8;
constexpr int kKeyCtrlC = 3;

struct Key {
    int code = 0;
    bool operator==(const Key&) const = default;
};

// The text pollKey gives for a key: one byte, or 0 and a scan code.
std::string keyText(Key key);

/*
 * Decodes terminal input bytes into keys. Fed bytes with the time they
 * arrived; a lone Esc becomes the Esc key once escTimeoutMs has passed with
 * no further byte (expire), so timeouts are tested without sleeping. Only
 * expire gives up an unfinished sequence: bytes fed later, however late,
 * continue it, so the caller reads everything waiting before it expires.
 * UTF-8 characters become their code page 437 byte, or KeyUnstorable when
 * the code page has no such character.
 */
struct KeyDecoder {
    std::string pending;  // bytes of an unfinished sequence
    std::int64_t pendingSince = 0;
    int escTimeoutMs = 25;
    bool utf8 = true;  // false: the terminal's bytes 128..255 are not UTF-8 and cannot be stored
    std::vector<std::pair<std::string, int>> sequences;  // from terminfo plus defaults
};

// Fills the sequence table: common xterm/vt sequences plus the ones given
// (terminfo strings for the current terminal).
void initDecoder(KeyDecoder& d, const std::vector<std::pair<std::string, int>>& extra = {});
// Feeds bytes received at nowMs; returns the keys they complete. The time
// until an unfinished sequence expires starts again from nowMs.
std::vector<Key> feedBytes(KeyDecoder& d, std::string_view bytes, std::int64_t nowMs);
// Completes a pending sequence whose time has run out (a bare Esc).
std::vector<Key> expire(KeyDecoder& d, std::int64_t nowMs);
// Milliseconds until expire would produce something; -1 when nothing waits.
int msUntilExpiry(const KeyDecoder& d, std::int64_t nowMs);

}  // namespace korvanel
