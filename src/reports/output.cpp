// Placeholder: being written.
#include "reports/output.h"

namespace korvanel {
void resetOutputToScreen() {}
void chooseOutputDestination() {}
}  // namespace korvanel
