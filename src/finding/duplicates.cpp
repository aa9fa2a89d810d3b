/*
 * Finding duplicate titles (see duplicates.h).
 */
#include "finding/duplicates.h"

#include <array>
#include <unordered_map>

#include "console/cp437.h"

namespace korvanel::finding {

namespace {

// The code page's punctuation beyond ASCII, as UTF-8.
bool isWidePunctuation(std::string_view character) {
    // The set is compared as UTF-8 because the key being filtered is UTF-8; being static, it is
    // built on the first call only.
    static const std::array<std::string, 7> kPunctuation = {
        cp437::utf8(0x00BF), cp437::utf8(0x00A1), cp437::utf8(0x00AB), cp437::utf8(0x00BB),
        cp437::utf8(0x00B7), cp437::utf8(0x2219), cp437::utf8(0x00A0)};
    for (const std::string& p : kPunctuation)
        if (character == p) return true;
    return false;
}

bool isAsciiWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string duplicateKey(std::string_view storedTitle, const Articles& articles) {
    const std::string key = titleKey(storedTitle, articles);
    std::string out;
    std::size_t pos = 0;
    while (pos < key.size()) {
        const std::size_t start = pos;
        const auto lead = static_cast<unsigned char>(key[pos]);
        // In UTF-8 a byte below 0x80 is a whole character, so it can be judged alone; any other
        // lead byte needs the decoder to find where its character ends.
        if (lead < 0x80) {
            ++pos;
            if (isAsciiWordCharacter(key[start])) out += key[start];
            continue;
        }
        (void)cp437::nextUtf8(key, pos);
        // The decoder has moved pos past the character, so start to pos spans all its bytes.
        const std::string_view character = std::string_view(key).substr(start, pos - start);
        if (!isWidePunctuation(character)) out += character;
    }
    return out;
}

std::vector<std::vector<std::size_t>> duplicateGroups(const std::vector<Entry>& entries,
                                                      const Articles& articles) {
    std::vector<std::vector<std::size_t>> groups;
    std::unordered_map<std::string, std::size_t> groupOfKey;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string key = duplicateKey(entries[i].title, articles);
        // Without this skip, all titles made only of blanks or punctuation would share the empty
        // key and form one false group.
        if (key.empty()) continue;
        // groups.size() is the index a new group is about to take; for a key already seen,
        // try_emplace keeps the index stored earlier. "Thing", "Alien", "THING!" give the groups
        // {0, 2} and {1}.
        const auto [it, added] = groupOfKey.try_emplace(std::move(key), groups.size());
        if (added) groups.emplace_back();
        groups[it->second].push_back(i);
    }
    // This must follow the loop: erasing shifts the groups, and the indexes in groupOfKey would
    // then point at the wrong ones. The order of those that stay is kept.
    std::erase_if(groups, [](const std::vector<std::size_t>& g) { return g.size() < 2; });
    return groups;
}

std::string duplicatesText(const std::vector<Entry>& entries,
                           const std::vector<std::vector<std::size_t>>& groups, Output output) {
    if (groups.empty()) return "No duplicate titles.\n";
    std::string text;
    for (const auto& group : groups) {
        if (!text.empty()) text += "\n";
        for (const std::size_t i : group) text += entryLine(entries[i], output) + "\n";
    }
    return text;
}

}  // namespace korvanel::finding
