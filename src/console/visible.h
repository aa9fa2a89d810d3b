/*
 * Text shown to a person in the terminal that came from outside the program
 * (a file's name, where a link leads, a CSV field, a title): every control
 * character in it is written in a visible form, so none reaches the
 * terminal as a control code. C0 controls and DEL become \xHH, C1 controls
 * (U+0080 to U+009F) \u00HH, and a byte that is not part of well-formed
 * UTF-8 \xHH; everything else is left as it is.
 */
#pragma once

#include <string>
#include <string_view>

namespace korvanel {

std::string visibleText(std::string_view text);

// The visible form of text made of lines: each line's, with its line feed
// kept as the line end.
std::string visibleLines(std::string_view text);

}  // namespace korvanel
