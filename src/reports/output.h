/*
 * Choosing where the next report goes (menu option 6) and putting the report
 * channel back on the screen after a redirected report.
 */
#pragma once

#include <optional>
#include <string>

#include "reports/channel.h"

namespace korvanel {

void resetOutputToScreen();
void chooseOutputDestination();
// Ends the report channel, completing what it holds for a file or the
// printer; the failure's message is for the user.
Status finishReportChannel();
// Shows such a message for 3 seconds.
void showReportFailure(const std::string& message);

}  // namespace korvanel
