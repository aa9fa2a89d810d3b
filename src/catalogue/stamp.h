/*
 * The stamp of a file: what a save compares with the file the last load
 * read, so that it never overwrites a change another program made. Only
 * the type is here; taking a stamp is a file operation (see fileops.h).
 */
#pragma once

#include <cstdint>

namespace korvanel {

// A file as a save compares it with what the last load read: its identity,
// size, and the times of its last change of content and of any change at all
// (which no program can set back), to the nanosecond; or the absence of any
// file under the name.
struct FileStamp {
    bool missing = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    std::int64_t changeSeconds = 0;
    std::int64_t changeNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

}  // namespace korvanel
