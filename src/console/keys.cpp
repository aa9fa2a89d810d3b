/*
 * Key texts and the input decoder.
 *
 * Rules kept here:
 *  - a named key's text is 0 followed by its PC scan code (the table below);
 *  - escape sequences come from a data table (xterm, vt100, linux console,
 *    rxvt) plus the terminal's own terminfo strings; a modifier (Ctrl-Up,
 *    Shift-Del) gives the plain key; an unknown complete sequence is one
 *    KeyUnknown, never a run of stray characters;
 *  - a lone Esc is the Esc key once escTimeoutMs passes with nothing after it,
 *    timed from the last byte fed and decided only by expire; Esc followed by
 *    anything that cannot continue a sequence is Esc at once;
 *  - UTF-8 characters become their code page 437 byte (128..255); a
 *    typographic character the code page lacks becomes the keys of its plain
 *    form (typography.h: ’ is ', … is three dots); any other character the
 *    code page lacks is KeyUnstorable, so the user can be told it was not
 *    taken; a typed picture character never becomes a control byte (a typed
 *    heart is not Ctrl-C); malformed UTF-8 is dropped;
 *  - DEL and BS are both Backspace (8); CR and LF are both Enter (13).
 */
#include "console/keys.h"

#include <algorithm>

#include "console/cp437.h"
#include "console/typography.h"

namespace korvanel {

namespace {

constexpr char kEsc = '\x1b';
constexpr std::size_t kMaxSequence = 32;

struct ScanCode {
    KeyCode key;
    int scan;
};

constexpr ScanCode kScanCodes[] = {
    {KeyUp, 72},   {KeyDown, 80},   {KeyLeft, 75},     {KeyRight, 77},  {KeyHome, 71},
    {KeyEnd, 79},  {KeyPageUp, 73}, {KeyPageDown, 81}, {KeyInsert, 82}, {KeyDelete, 83},
    {KeyF1, 59},   {KeyF2, 60},     {KeyF3, 61},       {KeyF4, 62},     {KeyF5, 63},
    {KeyF6, 64},   {KeyF7, 65},     {KeyF8, 66},       {KeyF9, 67},     {KeyF10, 68},
    {KeyF11, 133}, {KeyF12, 134},   {KeyUnknown, 0},
};

struct Sequence {
    const char* bytes;
    int key;
};

// Sequences the common terminals send, in normal and application cursor mode.
constexpr Sequence kDefaultSequences[] = {
    {"\x1b[A", KeyUp},      {"\x1bOA", KeyUp},        {"\x1b[B", KeyDown},
    {"\x1bOB", KeyDown},    {"\x1b[C", KeyRight},     {"\x1bOC", KeyRight},
    {"\x1b[D", KeyLeft},    {"\x1bOD", KeyLeft},      {"\x1b[H", KeyHome},
    {"\x1bOH", KeyHome},    {"\x1b[1~", KeyHome},     {"\x1b[7~", KeyHome},
    {"\x1b[F", KeyEnd},     {"\x1bOF", KeyEnd},       {"\x1b[4~", KeyEnd},
    {"\x1b[8~", KeyEnd},    {"\x1b[2~", KeyInsert},   {"\x1b[3~", KeyDelete},
    {"\x1b[5~", KeyPageUp}, {"\x1b[6~", KeyPageDown}, {"\x1bOP", KeyF1},
    {"\x1b[11~", KeyF1},    {"\x1b[[A", KeyF1},       {"\x1bOQ", KeyF2},
    {"\x1b[12~", KeyF2},    {"\x1b[[B", KeyF2},       {"\x1bOR", KeyF3},
    {"\x1b[13~", KeyF3},    {"\x1b[[C", KeyF3},       {"\x1bOS", KeyF4},
    {"\x1b[14~", KeyF4},    {"\x1b[[D", KeyF4},       {"\x1b[15~", KeyF5},
    {"\x1b[[E", KeyF5},     {"\x1b[17~", KeyF6},      {"\x1b[18~", KeyF7},
    {"\x1b[19~", KeyF8},    {"\x1b[20~", KeyF9},      {"\x1b[21~", KeyF10},
    {"\x1b[23~", KeyF11},   {"\x1b[24~", KeyF12},     {"\x1bOM", kKeyEnter},
};

// The UTF-8 length a lead byte announces; 0 for a byte that cannot lead.
std::size_t utf8Length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The key of a table sequence; -1 when the table has none.
int lookup(const KeyDecoder& d, std::string_view seq) {
    for (const auto& [bytes, key] : d.sequences)
        if (bytes == seq) return key;
    return -1;
}

// A complete CSI sequence not in the table: the plain key when it only adds
// a modifier ("ESC [ 1 ; 5 A", "ESC [ 3 ; 2 ~"), else KeyUnknown.
int csiKey(const KeyDecoder& d, std::string_view seq) {
    const std::string_view params = seq.substr(2, seq.size() - 3);
    const char final = seq.back();
    const std::size_t semicolon = params.find(';');
    if (semicolon != std::string_view::npos) {
        const std::string_view first = params.substr(0, semicolon);
        std::string plain = "\x1b[";
        if (!(first == "1" && final != '~')) plain += first;
        plain += final;
        const int key = lookup(d, plain);
        if (key >= 0) return key;
        if (first == "1" && final != '~') {
            const int ss3 = lookup(d, std::string("\x1bO") + final);
            if (ss3 >= 0) return ss3;
        }
    }
    return KeyUnknown;
}

// Decodes the key at the start of p into out. Returns the bytes used; 0 when
// more bytes are needed (never when timedOut: then an unfinished sequence
// gives up its first byte).
std::size_t decodeOne(const KeyDecoder& d, std::string_view p, bool timedOut,
                      std::vector<Key>& out) {
    const unsigned char c = static_cast<unsigned char>(p[0]);
    if (c == kEsc) {
        std::size_t best = 0;
        int bestKey = -1;
        bool longer = false;
        for (const auto& [bytes, key] : d.sequences) {
            if (p.starts_with(bytes) && bytes.size() > best) {
                best = bytes.size();
                bestKey = key;
            } else if (bytes.size() > p.size() && std::string_view(bytes).starts_with(p)) {
                longer = true;
            }
        }
        if (longer && !timedOut) return 0;
        if (bestKey >= 0) {
            out.push_back(Key{bestKey});
            return best;
        }
        if (p.size() >= 2 && p[1] == '[') {
            std::size_t j = 2;
            while (j < p.size() && p[j] >= 0x30 && p[j] <= 0x3F) ++j;
            while (j < p.size() && p[j] >= 0x20 && p[j] <= 0x2F) ++j;
            if (j == p.size()) {
                if (!timedOut && j < kMaxSequence) return 0;
            } else if (p[j] >= 0x40 && p[j] <= 0x7E) {
                out.push_back(Key{csiKey(d, p.substr(0, j + 1))});
                return j + 1;
            }
        } else if (p.size() >= 2 && p[1] == 'O') {
            if (p.size() == 2) {
                if (!timedOut) return 0;
            } else if (p[2] >= 0x40 && p[2] <= 0x7E) {
                out.push_back(Key{KeyUnknown});
                return 3;
            }
        } else if (p.size() == 1 && !timedOut) {
            return 0;
        }
        out.push_back(Key{kKeyEsc});
        return 1;
    }
    if (c >= 0x80) {
        if (!d.utf8) {
            out.push_back(Key{KeyUnstorable});
            return 1;
        }
        const std::size_t n = utf8Length(c);
        if (n == 0) return 1;
        for (std::size_t i = 1; i < std::min(n, p.size()); ++i)
            if (!isContinuation(static_cast<unsigned char>(p[i]))) return 1;
        if (p.size() < n) return timedOut ? 1 : 0;
        char32_t cp = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
        for (std::size_t i = 1; i < n; ++i)
            cp = (cp << 6) | (static_cast<unsigned char>(p[i]) & 0x3F);
        const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
        if (!overlong) {
            const std::optional<unsigned char> b = cp437::fromUnicode(cp);
            if (b && *b >= 128) {
                out.push_back(Key{*b});
            } else if (const std::optional<std::string_view> plain = typography::plainForm(cp)) {
                // A typographic character the code page lacks: its plain form.
                for (const char k : *plain) out.push_back(Key{static_cast<unsigned char>(k)});
            } else {
                out.push_back(Key{KeyUnstorable});
            }
        }
        return n;
    }
    if (c == 0x7F || c == 0x08) {
        out.push_back(Key{kKeyBackspace});
    } else if (c == '\n') {
        out.push_back(Key{kKeyEnter});
    } else {
        out.push_back(Key{c});
    }
    return 1;
}

// Decodes as much of the pending bytes as can be decoded now.
void drain(KeyDecoder& d, std::vector<Key>& out) {
    while (!d.pending.empty()) {
        const std::size_t used = decodeOne(d, d.pending, false, out);
        if (used == 0) break;
        d.pending.erase(0, used);
    }
}

}  // namespace

std::string keyText(Key key) {
    if (key.code >= 0 && key.code < 256) return std::string(1, static_cast<char>(key.code));
    for (const ScanCode& s : kScanCodes)
        if (s.key == key.code) return std::string{'\0', static_cast<char>(s.scan)};
    return std::string(2, '\0');
}

void initDecoder(KeyDecoder& d, const std::vector<std::pair<std::string, int>>& extra) {
    d.pending.clear();
    d.pendingSince = 0;
    d.sequences.clear();
    for (const auto& [bytes, key] : extra)
        if (bytes.size() >= 2 && bytes[0] == kEsc) d.sequences.emplace_back(bytes, key);
    for (const Sequence& s : kDefaultSequences) {
        if (lookup(d, s.bytes) < 0) d.sequences.emplace_back(s.bytes, s.key);
    }
}

std::vector<Key> feedBytes(KeyDecoder& d, std::string_view bytes, std::int64_t nowMs) {
    std::vector<Key> out;
    if (bytes.empty()) return out;
    d.pendingSince = nowMs;
    d.pending.append(bytes);
    drain(d, out);
    return out;
}

std::vector<Key> expire(KeyDecoder& d, std::int64_t nowMs) {
    std::vector<Key> out;
    if (d.pending.empty() || nowMs - d.pendingSince < d.escTimeoutMs) return out;
    // The timed-out first byte goes; anything after it may still be waiting.
    const std::size_t used = decodeOne(d, d.pending, true, out);
    d.pending.erase(0, used);
    drain(d, out);
    d.pendingSince = nowMs;
    return out;
}

int msUntilExpiry(const KeyDecoder& d, std::int64_t nowMs) {
    if (d.pending.empty()) return -1;
    const std::int64_t left = d.pendingSince + d.escTimeoutMs - nowMs;
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace korvanel
