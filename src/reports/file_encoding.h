/*
 * The encoding of report files: text files that people read in the terminal
 * they use.
 *
 * Rules kept here:
 *  - under a UTF-8 locale (LC_CTYPE as the program set it) a report file is
 *    UTF-8: each byte from 128 to 255 is written as the character the screen
 *    draws for it (é as é, ░ as ░), so a title reads as the screen showed it;
 *  - bytes 0 to 127 are written as they are, so a report whose titles are
 *    all ASCII is byte for byte what it is in the code page, its line ends
 *    and form feed included;
 *  - KORVANEL_REPORT_ENCODING=cp437 keeps the code page's bytes under any
 *    locale, =utf-8 writes UTF-8 under any locale (both in any case);
 *  - under any other locale a report file holds the code page's bytes;
 *  - the printer keeps its own rules (see print_format.h).
 */
#pragma once

#include <string>
#include <string_view>

namespace korvanel::reports {

// True when report files are written in UTF-8, by the setting's value and
// whether the locale is UTF-8.
bool reportFilesInUtf8(std::string_view setting, bool localeIsUtf8);
// True when report files are written in UTF-8 now: by the setting in force
// and the current locale.
bool reportFilesInUtf8();
// Report bytes as a UTF-8 report file holds them.
std::string utf8FileText(std::string_view bytes);

}  // namespace korvanel::reports
