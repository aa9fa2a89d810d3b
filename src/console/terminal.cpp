// Placeholder: being written.
#include "console/terminal.h"

namespace korvanel::terminal {
std::optional<Backend> start(std::string* reason) {
    *reason = "no terminal backend yet";
    return std::nullopt;
}
void stop() {}
void installSignalHandlers() {}
}  // namespace korvanel::terminal
