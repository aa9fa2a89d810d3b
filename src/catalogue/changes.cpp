/*
 * The changes between two lists of entries (see changes.h).
 */
#include "catalogue/changes.h"

#include <algorithm>
#include <map>
#include <string_view>

namespace korvanel {

namespace {

// The lines of from that are not matched, one for one, by a line of other.
std::vector<std::string> unmatched(const std::vector<std::string>& from,
                                   const std::vector<std::string>& other) {
    // Keys view the strings in other, which outlives the map; the counts let duplicates match one
    // for one.
    std::map<std::string_view, int> left;
    for (const std::string& line : other) ++left[line];
    std::vector<std::string> out;
    for (const std::string& line : from) {
        const auto found = left.find(line);
        // With A twice in from and once in other, the first A uses up the count and the second is
        // kept as unmatched.
        if (found != left.end() && found->second > 0) {
            --found->second;
        } else {
            out.push_back(line);
        }
    }
    return out;
}

}  // namespace

EntryChanges entryChanges(const std::vector<std::string>& before,
                          const std::vector<std::string>& after) {
    EntryChanges out;
    out.deleted = unmatched(before, after);
    out.added = unmatched(after, before);
    // Three deleted and one added give one changed pair, leaving two deleted and none added.
    const std::size_t paired = std::min(out.deleted.size(), out.added.size());
    for (std::size_t i = 0; i < paired; ++i)
        out.changed.emplace_back(std::move(out.deleted[i]), std::move(out.added[i]));
    // The loop moved these leading strings into changed, so their emptied slots must go.
    out.deleted.erase(out.deleted.begin(), out.deleted.begin() + static_cast<long>(paired));
    out.added.erase(out.added.begin(), out.added.begin() + static_cast<long>(paired));
    // Three empty lists mean both sides hold the same lines equally often, so a remaining
    // difference can only be order.
    out.sorted = out.changed.empty() && out.added.empty() && out.deleted.empty() && before != after;
    return out;
}

std::string changeSummary(const EntryChanges& changes) {
    // Tested first, since a sorted result has no counts and would otherwise read "no change".
    if (changes.sorted) return "sorted";
    std::string text;
    const auto add = [&](std::size_t n, const char* what) {
        if (n == 0) return;
        if (!text.empty()) text += ", ";
        text += std::to_string(n) + " " + what;
    };
    add(changes.added.size(), "added");
    add(changes.deleted.size(), "deleted");
    add(changes.changed.size(), "changed");
    return text.empty() ? "no change" : text;
}

}  // namespace korvanel
