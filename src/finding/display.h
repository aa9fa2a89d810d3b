/*
 * Stored text as the finding commands print it, and their one line per
 * entry.
 *
 * Rules kept here:
 *  - each code page byte is the character the screen draws for it, written
 *    in the output's encoding: UTF-8 under a UTF-8 locale, otherwise the
 *    locale's own character set, with '?' for a character it cannot show;
 *    a locale named UTF-8 is taken as UTF-8 even where it is not installed
 *    (the terminal it names is one);
 *  - the control bytes (0 to 31 and 127, which the screen draws as
 *    pictures) are written escaped as \xhh, two lower-case hexadecimal
 *    digits as in every message (console/visible.h), so no title ever
 *    reaches the terminal as a control code; the code page has no C1
 *    controls (bytes 128 to 159 are letters), so none is ever written
 *    either;
 *  - an entry's line is its number (right-aligned in 3), its volume, type
 *    code and rating label as stored (3, 2 and 4 columns), then the title,
 *    two blanks between fields.
 */
#pragma once

#include <string>
#include <string_view>

#include "finding/entry.h"

namespace korvanel::finding {

enum class Output { Utf8, Locale };

// The encoding of output under the current locale (LC_CTYPE as set).
Output outputForLocale();
// The encoding of output the environment asks for (LC_ALL, else LC_CTYPE,
// else LANG): UTF-8 for a locale whose character set is named UTF-8 (in any
// case, with or without the hyphen), which needs nothing of the C library's
// locale and so is not loaded; for any other, that locale is put in force
// for LC_CTYPE and asked.
Output outputForEnvironment();
// Code page bytes as printed in that encoding, controls escaped.
std::string shown(std::string_view bytes, Output output);
// The line of an entry for search and list, without a line end.
std::string entryLine(const Entry& entry, Output output);

}  // namespace korvanel::finding
