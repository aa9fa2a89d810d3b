/*
 * One program per catalogue: an advisory lock taken at start-up and held for
 * the process's life. The kernel drops it when the process ends, however it
 * ends (a kill included), so a lock left by a program that is gone never
 * refuses a start.
 */
#pragma once

#include <optional>
#include <string>

namespace korvanel {

// The file locked in a folder that may be written but not read (the folder
// itself is locked otherwise); it stays after the program ends.
inline constexpr const char* kLockFile = "videos.dat.lock";

// Takes the lock for the process's life; on refusal gives
// "videos.dat is already open in another Korvanel (process N)." (without the
// number where it cannot be known). Where no lock can be taken at all (a
// folder that can be neither written nor read), the program goes on without.
std::optional<std::string> lockCatalogue();

}  // namespace korvanel
