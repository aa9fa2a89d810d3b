/*
 * The fields of an entry as the user types them at options 8 and 9: the
 * check each one passes and the form it is stored in.
 *
 * Rules kept here:
 *  - a stored field keeps the record line's columns in place: a volume of at
 *    most three characters, filled to three with blanks in front; a type
 *    code of exactly two characters; a rating of at most one character;
 *  - a volume must hold a number other than 0, and a rating a number from 0
 *    to 5 (none at all counts as 0), both kept in single precision;
 *  - a refusal is shown on a cleared screen at row 10 for 3 seconds.
 */
#include <string>

#include "console/console.h"
#include "console/textrules.h"
#include "editing/editing.h"

namespace korvanel {

std::optional<Refusal> volumeRefusal(std::string_view volume) {
    if (storedNumber(leadingNumber(volume)) == 0) {
        return Refusal{10, "There must be a Volume Number."};
    }
    if (volume.size() > 3) return Refusal{10, "A Volume Number has at most 3 characters."};
    return std::nullopt;
}

std::optional<Refusal> codeRefusal(std::string_view code) {
    if (code.size() != 2) return Refusal{20, "Invalid Code Entry"};
    return std::nullopt;
}

std::optional<Refusal> ratingRefusal(std::string_view rating) {
    const float number = storedNumber(leadingNumber(rating));
    if (!(number >= 0 && number <= 5) || rating.size() > 1) {
        return Refusal{25, "Invalid Ratings Entry..."};
    }
    return std::nullopt;
}

bool refused(const std::optional<Refusal>& refusal) {
    if (!refusal) return false;
    clearScreen();
    moveCursor(10, refusal->col);
    writeLine(refusal->message);
    timedPause(3);
    return true;
}

std::string filledVolume(const std::string& volume) {
    if (volume.size() == 1) return "  " + volume;
    if (volume.size() == 2) return " " + volume;
    return volume;
}

}  // namespace korvanel
