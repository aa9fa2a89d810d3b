/*
 * The fields of an entry as the user types them at options 8 and 9: the
 * refusal each field's rule (see catalogue/record_line.h) gives, and its
 * place on the screen. A refusal is shown on a cleared screen at row 10 for
 * 3 seconds.
 */
#include "catalogue/record_line.h"
#include "console/console.h"
#include "editing/editing.h"

namespace korvanel {

std::optional<Refusal> volumeRefusal(std::string_view volume) {
    if (!record_line::volumeHasNumber(volume)) {
        return Refusal{10, "There must be a Volume Number."};
    }
    if (!record_line::volumeFits(volume))
        return Refusal{10, "A Volume Number has at most 3 characters."};
    return std::nullopt;
}

std::optional<Refusal> codeRefusal(std::string_view code) {
    if (!record_line::codeFits(code)) return Refusal{20, "Invalid Code Entry"};
    return std::nullopt;
}

std::optional<Refusal> ratingRefusal(std::string_view rating) {
    if (!record_line::typedRatingFits(rating)) {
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

}  // namespace korvanel
