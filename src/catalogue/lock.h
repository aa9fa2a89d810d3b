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

// The file whose lock is held; it stays after the program ends and holds the
// process number of the program that last held it.
inline constexpr const char* kLockFile = "videos.dat.lock";

// Takes the lock for the process's life; on refusal gives
// "videos.dat is already open in another Korvanel (process N)." (without the
// number where it cannot be known). Where no lock can be taken at all (a
// folder that can be neither written nor read), the program goes on without.
std::optional<std::string> lockCatalogue();

}  // namespace korvanel
