/*
 * An independent reader of the catalogue file's line rules, written the
 * plain way (byte by byte), for the fuzz targets to hold the program's own
 * reader and its saves against: data ends at the first Ctrl-Z; a CR ends a
 * line and takes one LF right after it; an LF that did not follow such a CR
 * is an ordinary character, and so is a CR right after it; NULs vanish.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvanel::fuzzing {

inline std::vector<std::string> referenceLines(std::string_view bytes) {
    const std::string_view data = bytes.substr(0, bytes.find('\x1a'));
    std::vector<std::string> lines;
    std::size_t p = 0;
    while (p < data.size()) {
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
    return lines;
}

}  // namespace korvanel::fuzzing
