// Placeholder: being written.
#include "console/chime.h"

namespace korvanel {
std::vector<Note> parseTune(std::string_view) {
    return {{2093, 7.0 / 48, 1.0 / 48}, {1047, 7.0 / 48, 1.0 / 48}, {3520, 7.0 / 48, 1.0 / 48}};
}
double tuneSeconds(const std::vector<Note>& notes) {
    double t = 0;
    for (const Note& n : notes) t += n.soundSeconds + n.silenceSeconds;
    return t;
}
std::vector<std::int16_t> synthesise(const std::vector<Note>&, int) { return {}; }
bool playSamples(const std::vector<std::int16_t>&, int, const std::string&, std::string* reason) {
    *reason = "no sound yet";
    return false;
}
}  // namespace korvanel
