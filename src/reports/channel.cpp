// Placeholder: being written.
#include "reports/channel.h"

#include "console/console.h"
#include "console/textrules.h"
#include "state.h"

namespace korvanel::channel {
std::optional<std::string> open(std::string_view name) {
    state().channel.kind = ChannelKind::Screen;
    state().channel.name = std::string(name);
    return std::nullopt;
}
std::optional<std::string> close() {
    state().channel.kind = ChannelKind::Closed;
    return std::nullopt;
}
void abandon() { state().channel.kind = ChannelKind::Closed; }
void writeItem(std::string_view t) { writeText(t); }
void writeLineItem(std::string_view t) { writeLine(t); }
void writeNumber(float n) { writeText(printedNumber(n)); }
}  // namespace korvanel::channel
