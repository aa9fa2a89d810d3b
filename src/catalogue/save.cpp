// Placeholder: being written.
#include "catalogue/save.h"

#include "reports/channel.h"
#include "state.h"

namespace korvanel {
std::string catalogueBytes() { return {}; }
bool saveCatalogue() { return false; }
void restartProgram(std::optional<Notice> notice) {
    channel::abandon();
    resetState();
    throw RestartRequest{std::move(notice)};
}
}  // namespace korvanel
