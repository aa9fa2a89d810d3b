/*
 * Helpers for in-process tests of the commands and the save (see
 * command_output.h).
 */
#include "support/command_output.h"

#include "support/scripted_terminal.h"

namespace korvanel::testing {

std::string shownWords(int fromRow) {
    std::string words;
    for (int row = fromRow; row <= 25; ++row) {
        const std::string text = screenRow(row);
        const std::size_t first = text.find_first_not_of(' ');
        // The first blank row ends the message, so a blank fromRow gives an empty string and text
        // below a gap is left out.
        if (first == std::string::npos) break;
        if (!words.empty()) words += ' ';
        words += text.substr(first, text.find_last_not_of(' ') - first + 1);
    }
    return words;
}

}  // namespace korvanel::testing
