/*
 * A catalogue file spelt as a save writes it, for tests to write as a
 * starting point and to compare a file with: the sentinel's record line,
 * then the entries' record lines, each ended by CR LF. The bytes are spelt
 * here rather than taken from the program, so a test holds the program to
 * them.
 */
#pragma once

#include <string>
#include <vector>

namespace korvanel::testing {

// The sentinel's record line, as the table holds it.
inline const std::string kSentinel = "  000000Begin";
// The same line as a file holds it, with CR LF.
inline const std::string kSentinelLine = kSentinel + "\r\n";

// Lines, each with CR LF.
inline std::string linesOf(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

// A catalogue file: the sentinel line and these record lines.
inline std::string catalogueOf(const std::vector<std::string>& lines) {
    return kSentinelLine + linesOf(lines);
}

}  // namespace korvanel::testing
