/*
 * How the commands speak: what a command did goes to standard output, what
 * went wrong to standard error, each message "korvanel: " and one line. A
 * message that cannot be written is itself reported on standard error, so a
 * command that did what it was asked still says so by its exit status.
 * Messages hold outside text (file names, where a link leads, CSV fields),
 * so everything written here is written in its visible form
 * (console/visible.h): no control character reaches the terminal, and the
 * only line ends are those that end messages. Only a listing that shows
 * outside text in its own way is written as it is.
 */
#pragma once

#include <string_view>

#include "failure.h"

namespace korvanel {

// Writes "korvanel: <message>" and a line end on standard error.
void complain(std::string_view message);

// Writes lines, each ended by a line feed, on standard error as they are
// (for lines of their own form, such as "FILE:LINE: problem").
void complainLines(std::string_view lines);

// Says why a command failed; the exit status of a command that failed.
int failed(const Failure& failure);

// Writes text on standard output and flushes it; the failure when it cannot
// be written (said on standard error too).
Status say(std::string_view text);

// The same for text already in the terminal's form, written as it is: a
// listing whose titles are shown as the screen shows them, in the locale's
// encoding (which need not be UTF-8), and with their control characters
// already escaped.
Status sayAsIs(std::string_view text);

// The exit status of a command that did what it was asked and then said so
// with text: 0 even when text could not be written (that is said on
// standard error), so a script never does the work a second time.
int doneAndSaid(std::string_view text);

}  // namespace korvanel
