/*
 * The history of versions: every save keeps the catalogue it replaces, byte
 * for byte, in a folder beside the catalogue (videos.dat.history for
 * videos.dat, N.history for a catalogue N).
 *
 * A version is the replaced file itself, linked into the folder (the save
 * renames, so the old file's bytes are never written again), or a copy
 * where links cannot be made, written under a temporary name of the
 * program's own (".korvanel-tmp-<process>-<version's name>"), flushed and
 * only then given its own: a version in the folder is always complete. Its
 * name holds its sequence number (exactly six digits), the moment of the
 * save that replaced it, in universal time, and what made that save:
 * "000042-20261224T140509Z-add" (names without the last part, which older
 * saves wrote, are versions too). One file is never filed twice.
 *
 * The history trusts only what the program wrote: a version is a regular
 * file under a name of exactly that form, owned by a user who may write the
 * catalogue (this user, the catalogue's owner, root, or the catalogue's
 * group where the catalogue is group-writable), with no name outside the
 * history but the catalogue's and its backup's. Anything else is never
 * read, restored, numbered from or removed, and the listing says what it
 * passed over. The folder itself must be a folder, not a link to one. A
 * folder that cannot be listed keeps no version (it is never taken as
 * empty and numbered anew).
 *
 * What is kept thins by age: every version of the last 7 days (the newest
 * 1,000 of them), then the newest of each day up to 90 days back, then the
 * newest of each month, for ever; KORVANEL_HISTORY caps the number (0: none
 * are kept and no folder is made), the oldest going first. A save whose
 * version cannot be kept is done all the same: what stopped the keeping is
 * said once, not again at every save while the same thing stops it. Undo
 * and restore keep the catalogue they replace before anything is put in
 * place, and refuse when they cannot.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/fileops.h"
#include "failure.h"

namespace korvanel {

// One kept version: its place (1 the newest), its file, when the save that
// replaced it ran (seconds since the epoch) and what made that save ("add",
// "import --replace", "restore 3"; "" when the name does not say). A stale
// backup, left by a save cut off before it filed the file it replaced, is
// the newest version until the next save files it.
struct KeptVersion {
    int number = 0;
    std::string path;
    std::int64_t replacedAt = 0;
    std::string madeBy;
    bool staleBackup = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// The versions kept for a catalogue, newest first, and what the folder holds
// that is not a version to trust ("name: why" each).
struct KeptHistory {
    std::vector<KeptVersion> versions;
    std::vector<std::string> skipped;
};

// Keeps the regular file at replaced, which a save has just put aside, as
// the newest version of the catalogue at paths, made by madeBy, and thins
// the rest. Never fails: what stops it is left for takeHistoryProblem.
void keepVersion(const CataloguePaths& paths, const std::string& replaced,
                 std::string_view madeBy = {});

// Files a backup a cut-off save left beside the catalogue (unless it is the
// catalogue itself, or filed already) as the newest version.
void keepStaleBackup(const CataloguePaths& paths);

// Keeps the catalogue as it is now, before an undo or a restore puts
// another in its place: the version, made by madeBy, is kept under a
// temporary name of the program's own and takes its version's name when the
// save that replaces the catalogue keeps it (a kill before that leaves the
// catalogue as it was, or the file it was as the backup, so nothing is
// lost). The failure says why it cannot be kept (the history is off, or its
// folder cannot be made, listed or written).
Status keepCatalogueNow(const CataloguePaths& paths, std::string_view madeBy);

// Takes back what keepCatalogueNow kept, when the save it was kept for did
// not happen.
void forgetKeptCatalogue();

// What kept the last save's version out of the history, unless the same was
// said for the save before (with no version kept since); nullopt otherwise.
std::optional<std::string> takeHistoryProblem();

// The versions kept for the catalogue at paths, or why its history folder
// cannot be read.
Result<KeptHistory> keptVersions(const CataloguePaths& paths);

// A version's bytes, read without following links and only while it is
// still the file that was listed.
Result<std::string> readVersion(const KeptVersion& version);

// Which versions a history keeps, given when each was replaced (newest
// first), at now, with at most cap of them (nullopt: no cap): true for each
// one kept.
std::vector<bool> versionsToKeep(const std::vector<std::int64_t>& replacedAt, std::int64_t now,
                                 std::optional<int> cap);

// What a save changed between the record lines before and after it: lines
// only after it were added, only before it deleted, and as many of both as
// pair up (in the order they stand) changed; the same lines in another
// order were sorted.
struct EntryChange {
    std::vector<std::string> added;
    std::vector<std::string> deleted;
    std::vector<std::pair<std::string, std::string>> changed;  // old line, new line
    bool sorted = false;
};
EntryChange compareEntries(const std::vector<std::string>& before,
                           const std::vector<std::string>& after);
// "1 added, 2 deleted, 1 changed", "sorted" or "no change".
std::string changeSummary(const EntryChange& change);

// A moment as local date and time, "2026-12-24 14:05:09".
std::string localTimeText(std::int64_t seconds);

}  // namespace korvanel
