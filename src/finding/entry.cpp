/*
 * The entry of a record line and its fields' meanings (see entry.h).
 */
#include "finding/entry.h"

namespace korvanel::finding {

Entry entryFromLine(int number, std::string_view line) {
    Entry e;
    e.number = number;
    e.volume = std::string(line.substr(0, 3));
    // substr throws when its start lies past the end, so each later field is read only if the line
    // reaches it. A line of 4 characters gives a code of one character and leaves rating '0' and
    // an empty title.
    if (line.size() > 3) e.code = std::string(line.substr(3, 2));
    if (line.size() > 5) e.rating = line[5];
    if (line.size() > 6) e.title = std::string(line.substr(6));
    return e;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::optional<int> volumeNumber(std::string_view volume) {
    volume = trimmed(volume);
    if (volume.empty()) return std::nullopt;
    int n = 0;
    for (std::size_t i = 0; i < volume.size(); ++i) {
        // Blanks around the digits are already gone, so one found here is inside: " 12" is 12, but
        // "1 2" has no number.
        if (volume[i] < '0' || volume[i] > '9') return std::nullopt;
        n = n * 10 + (volume[i] - '0');
    }
    return n;
}

int ratingValue(char rating) {
    return rating >= '0' && rating <= '9' ? rating - '0' : 0;
}

std::string_view ratingLabel(char rating) {
    const auto value = static_cast<std::size_t>(ratingValue(rating));
    // Digits 6 to 9 fall past the end of the label table.
    return value < kRatingLabels.size() ? kRatingLabels[value] : "    ";
}

}  // namespace korvanel::finding
