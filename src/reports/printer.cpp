// Placeholder: being written.
#include "reports/printer.h"

namespace korvanel::printer {
std::optional<std::string> check() { return std::string("no printer support yet"); }
std::optional<std::string> submit(std::string_view, std::string_view) {
    return std::string("no printer support yet");
}
}  // namespace korvanel::printer
