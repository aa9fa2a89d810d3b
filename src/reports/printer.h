/*
 * The printer behind "LPT1:": the system's print spooler.
 *
 * A report's bytes are collected while it is written and handed to the
 * spooler as one job when the channel closes. The queue is the default
 * destination, or the one the KORVANEL_PRINTER environment variable names;
 * the job is raw or text by the queue (see print_format.h).
 */
#pragma once

#include <string_view>

#include "failure.h"

namespace korvanel::printer {

// Checks that a print queue can be reached.
Status check();
// Hands one job's bytes to the spooler, unless it is refused.
Status submit(std::string_view bytes, std::string_view title);

}  // namespace korvanel::printer
