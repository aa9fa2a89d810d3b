/*
 * What a print job is sent as: the report's bytes unchanged (raw), or the
 * UTF-8 text of what the screen shows, for a queue whose driver renders it.
 *
 * Rules kept here:
 *  - KORVANEL_PRINT_FORMAT=raw or text forces the format; any other value
 *    is refused with a reason rather than guessed at;
 *  - otherwise a queue with no driver (CUPS reports "Local Raw Printer"), a
 *    text-only printer (its make and model say "text-only") and a queue that
 *    does not take text/plain get the raw bytes; every other queue gets text;
 *  - as text, each CR LF is a line end, the report's form feed line is one
 *    page break, and every other byte is its code page 437 glyph.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvanel::printer {

enum class PrintFormat { Automatic, Raw, Text };

// The format a KORVANEL_PRINT_FORMAT value asks for (empty: Automatic);
// nullopt for a value that is neither raw nor text.
std::optional<PrintFormat> formatSetting(std::string_view value);
// The format for a queue from what the spooler reports about it.
PrintFormat formatForQueue(std::string_view makeAndModel, bool takesText);
// A report's bytes as the UTF-8 text a filtering queue is sent.
std::string reportText(std::string_view bytes);

}  // namespace korvanel::printer
