/*
 * An independent reader of the catalogue file's line rules, written the
 * plain way (byte by byte), for the tests and fuzz targets to hold the
 * program's own reader and its saves against: data ends at the first Ctrl-Z;
 * a CR, an LF, or a CR followed by an LF ends a line; NULs vanish. And the
 * table those lines make: the first line is the sentinel's, unless it is an
 * entry's record line, which then follows the sentinel line. Also the hex
 * dump the targets print with a broken invariant.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/textrules.h"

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
        while (p < data.size()) {
            const char c = data[p++];
            if (c == '\r') {
                if (p < data.size() && data[p] == '\n') ++p;
                break;
            }
            if (c == '\n') break;
            if (c != '\0') line += c;
        }
        lines.push_back(std::move(line));
    }
    if (tail != nullptr) *tail = std::string(bytes.substr(p));
    return lines;
}

// True when a first line is an entry's record line rather than the
// sentinel's: its volume's number is not 0, and a type code and a rating
// digit follow.
inline bool isEntryLine(std::string_view line) {
    return line.size() >= 6 && storedNumber(leadingNumber(line.substr(0, 3))) != 0 &&
           line[5] >= '0' && line[5] <= '9';
}

// The table's lines for the file's bytes: its first 751 lines, or, when the
// first is an entry's record line, the sentinel line and the first 750.
// tail (when given) gets the bytes after them.
inline std::vector<std::string> referenceTable(std::string_view bytes,
                                               std::string* tail = nullptr) {
    const std::vector<std::string> first = referenceLines(bytes, nullptr, 1);
    const bool entryFirst = !first.empty() && isEntryLine(first[0]);
    std::vector<std::string> lines = referenceLines(bytes, tail, entryFirst ? 750 : 751);
    if (entryFirst) lines.insert(lines.begin(), "  000000Begin");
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
