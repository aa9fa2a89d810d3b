/*
 * The export: every entry as a CSV row (RFC 4180, UTF-8, CR LF) to a file or
 * standard output, each row read back as the import reads it first, so that
 * every file an export writes can be imported. It needs no terminal and
 * reports on standard error.
 */
#pragma once

#include "commands/command_line.h"

namespace korvanel {

// Runs the export the command line asks for; the process's exit status.
int exportCommand(const cli::ExportOptions& options);

}  // namespace korvanel
