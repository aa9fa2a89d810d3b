/*
 * What turning one list of entries into another changes, in the terms the
 * history uses for a version: record lines only in the later list were
 * added, those only in the earlier one deleted, and as many of both as pair
 * up (in the order they come) changed; the same lines in another order were
 * sorted. Lines are compared whole, byte for byte, each as often as it
 * comes.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace korvanel {

struct EntryChanges {
    std::vector<std::string> added;                            // in the order of the later list
    std::vector<std::string> deleted;                          // in the order of the earlier list
    std::vector<std::pair<std::string, std::string>> changed;  // from, to
    bool sorted = false;  // nothing else, but the order differs
};

EntryChanges entryChanges(const std::vector<std::string>& before,
                          const std::vector<std::string>& after);
// "no change", "sorted", or "3 added, 1 deleted, 2 changed" (the counts that
// are not 0).
std::string changeSummary(const EntryChanges& changes);

}  // namespace korvanel
