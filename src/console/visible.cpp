/*
 * The visible form of outside text (see visible.h).
 */
#include "console/visible.h"

#include <cstdio>

#include "console/cp437.h"

namespace korvanel {

namespace {

void escape(std::string& out, const char* format, unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, format, value);
    out += text;
}

}  // namespace

std::string visibleText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const std::optional<char32_t> cp = cp437::nextUtf8(text, pos);
        if (!cp) {
            escape(out, "\\x%02x", static_cast<unsigned char>(text[start]));
            // Only the first byte is escaped and decoding restarts at the next, so FF 41 gives
            // \xff and then a plain A.
            pos = start + 1;
        } else if (*cp < 0x20 || *cp == 0x7F) {
            // A line feed is a control here too and becomes \x0a, which is why visibleLines splits
            // the text first.
            escape(out, "\\x%02x", static_cast<unsigned>(*cp));
        } else if (*cp >= 0x80 && *cp <= 0x9F) {
            escape(out, "\\u%04x", static_cast<unsigned>(*cp));
        } else {
            out.append(text.substr(start, pos - start));
        }
    }
    return out;
}

std::string visibleLines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        // Without a further line feed end is npos, and substr clamps the huge count to the rest.
        out += visibleText(text.substr(start, end - start));
        if (end == std::string_view::npos) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

}  // namespace korvanel
