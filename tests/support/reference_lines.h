/*
 * An independent reader of the catalogue file's line rules, written the
 * plain way (byte by byte), for the tests and fuzz targets to hold the
 * program's own reader and its saves against: data ends at the first Ctrl-Z; a CR ends a
 * line and takes one LF right after it; an LF that did not follow such a CR
 * is an ordinary character, and so is a CR right after it; NULs vanish.
 * Also the hex dump the targets print with a broken invariant.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace korvanel::testing {

// The lines of the file's bytes; at most maxLines are cut, and tail (when
// given) gets the bytes after them, from the first Ctrl-Z on included.
inline std::vector<std::string> referenceLines(std::string_view bytes, std::string* tail = nullptr,
                                               std::size_t maxLines = SIZE_MAX) {
    const std::string_view data = bytes.substr(0, bytes.find('\x1a'));
    std::vector<std::string> lines;
    std::size_t p = 0;
    while (p < data.size() && lines.size() < maxLines) {
        std::string line;
        bool afterOrdinaryLf = false;
        while (p < data.size()) {
            const char c = data[p++];
            if (c == '\0') {
                afterOrdinaryLf = false;
            } else if (c == '\r' && !afterOrdinaryLf) {
                if (p < data.size() && data[p] == '\n') ++p;
                break;
            } else {
                line += c;
                afterOrdinaryLf = c == '\n';
            }
        }
        lines.push_back(std::move(line));
    }
    if (tail != nullptr) *tail = std::string(bytes.substr(p));
    return lines;
}

// A line as a save writes it back: its trailing LFs give way to the line end.
inline std::string savedForm(std::string line) {
    while (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

inline std::vector<std::string> savedForms(std::vector<std::string> lines) {
    for (std::string& line : lines) line = savedForm(std::move(line));
    return lines;
}

// The first limit bytes in hex, for the report of a broken invariant.
inline std::string hexBytes(std::string_view bytes, std::size_t limit) {
    std::string out;
    char b[4];
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        std::snprintf(b, sizeof b, " %02x", static_cast<unsigned char>(bytes[i]));
        out += b;
    }
    if (bytes.size() > limit) out += " ...";
    return out;
}

}  // namespace korvanel::testing
