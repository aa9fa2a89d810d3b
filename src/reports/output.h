/*
 * Choosing where the next report goes (menu option 6) and putting the report
 * channel back on the screen after a redirected report.
 */
#pragma once

#include <optional>
#include <string>

namespace korvanel {

void resetOutputToScreen();
void chooseOutputDestination();
// Closes the report channel, completing what it holds for a file or the
// printer; the message for the user when that fails.
std::optional<std::string> finishReportChannel();
// The same, telling a failure on the screen for 3 seconds.
void closeReportChannel();

}  // namespace korvanel
