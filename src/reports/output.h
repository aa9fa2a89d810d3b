/*
 * Choosing where the next report goes (menu option 6) and putting the report
 * channel back on the screen after a redirected report.
 */
#pragma once

namespace korvanel {

void resetOutputToScreen();
void chooseOutputDestination();

}  // namespace korvanel
