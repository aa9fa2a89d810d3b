/*
 * The history of versions: every save keeps the catalogue it replaces, byte
 * for byte, in a folder beside the catalogue (videos.dat.history for
 * videos.dat, N.history for a catalogue N), at most as many as the setting
 * KORVANEL_HISTORY says (0: none, and no folder is made); the oldest go
 * first.
 *
 * A version is the replaced file itself, linked into the folder (the save
 * renames, so the old file's bytes are never written again), or a copy
 * where links cannot be made, written under a temporary name, flushed and
 * only then given its own: a version in the folder is always complete. Its
 * name holds its sequence number and the moment of the save that replaced
 * it, in universal time: "000042-20261224T140509Z". Keeping a version never
 * fails or holds up a save: what stops it is noted and said once, not again
 * at every save while the same thing stops it.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/fileops.h"
#include "failure.h"

namespace korvanel {

// One kept version: its place (1 the newest), its file, and when the save
// that replaced it ran, in seconds since the epoch.
struct KeptVersion {
    int number = 0;
    std::string path;
    std::int64_t replacedAt = 0;
};

// Keeps the regular file at replaced, which a save has just put aside, as
// the newest version of the catalogue at paths, and lets the oldest go.
// Never fails: what stops it is left for takeHistoryProblem.
void keepVersion(const CataloguePaths& paths, const std::string& replaced);

// What kept the last save's version out of the history, unless the same was
// said for the save before (with no version kept since); nullopt otherwise.
std::optional<std::string> takeHistoryProblem();

// The versions kept for the catalogue at paths, newest first (none when
// there is no history folder); the failure when the folder cannot be listed.
[[nodiscard]] Result<std::vector<KeptVersion>> keptVersions(const CataloguePaths& paths);

// A moment as local date and time, "2026-12-24 14:05:09".
std::string localTimeText(std::int64_t seconds);

}  // namespace korvanel
