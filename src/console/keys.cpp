// Placeholder: being written.
#include "console/keys.h"

namespace korvanel {
std::string keyText(Key key) {
    if (key.code < 256) return std::string(1, static_cast<char>(key.code));
    return std::string("\0?", 2);
}
void initDecoder(KeyDecoder&, const std::vector<std::pair<std::string, int>>&) {}
std::vector<Key> feedBytes(KeyDecoder&, std::string_view b, std::int64_t) {
    std::vector<Key> k;
    for (unsigned char c : b) k.push_back(Key{c});
    return k;
}
std::vector<Key> expire(KeyDecoder&, std::int64_t) { return {}; }
int msUntilExpiry(const KeyDecoder&, std::int64_t) { return -1; }
}  // namespace korvanel
