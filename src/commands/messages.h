/*
 * How the commands speak: what a command did goes to standard output, what
 * went wrong to standard error, each message "korvanel: " and one line. A
 * message that cannot be written is itself reported on standard error, so a
 * command that did what it was asked still says so by its exit status.
 */
#pragma once

#include <string_view>

#include "failure.h"

namespace korvanel {

// Writes "korvanel: <message>" and a line end on standard error.
void complain(std::string_view message);

// Says why a command failed; the exit status of a command that failed.
int failed(const Failure& failure);

// Writes text on standard output and flushes it; the failure when it cannot
// be written (said on standard error too).
Status say(std::string_view text);

// The exit status of a command that did what it was asked and then said so
// with text: 0 even when text could not be written (that is said on
// standard error), so a script never does the work a second time.
int doneAndSaid(std::string_view text);

}  // namespace korvanel
