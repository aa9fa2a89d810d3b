/*
 * The record line's columns and field rules (see record_line.h).
 */
#include "catalogue/record_line.h"

#include <algorithm>

#include "console/textrules.h"

namespace korvanel::record_line {

namespace {

// The check comes first because substr throws when the start lies past the end. A line that stops
// inside a column gives the part that is there.
std::string_view columnOf(std::string_view line, std::size_t at, std::size_t width) {
    return at < line.size() ? line.substr(at, width) : std::string_view();
}

}  // namespace

std::string_view volume(std::string_view line) {
    return columnOf(line, kVolumeAt, kVolumeWidth);
}

std::string_view typeCode(std::string_view line) {
    return columnOf(line, kCodeAt, kCodeWidth);
}

std::string_view rating(std::string_view line) {
    return columnOf(line, kRatingAt, 1);
}

std::string_view title(std::string_view line) {
    return columnOf(line, kTitleAt, std::string_view::npos);
}

// A blank or wordy volume has no leading number, which counts as 0, so it is refused just as "0"
// is.
bool volumeHasNumber(std::string_view volume) {
    return storedNumber(leadingNumber(volume)) != 0;
}

bool volumeFits(std::string_view volume) {
    return volume.size() <= kVolumeWidth;
}

bool codeFits(std::string_view code) {
    return code.size() == kCodeWidth;
}

// Both tests are needed: "05" is in range but too long for the column, while "7" fits the column
// but is out of range.
bool typedRatingFits(std::string_view rating) {
    const float number = storedNumber(leadingNumber(rating));
    return number >= 0 && number <= 5 && rating.size() <= 1;
}

// A 0 can mean the digit 0, another character or a line too short; isEntryLine tells a real digit
// from the rest.
int ratingDigit(std::string_view line) {
    const std::string_view column = rating(line);
    return !column.empty() && column[0] >= '0' && column[0] <= '9' ? column[0] - '0' : 0;
}

// The type code needs no test of its own: a line that reaches the rating column has both its
// characters.
bool isEntryLine(std::string_view line) {
    const std::string_view column = rating(line);
    return !column.empty() && volumeHasNumber(volume(line)) && column[0] >= '0' && column[0] <= '9';
}

std::string filledVolume(std::string_view volume) {
    std::string filled(volume);
    if (!filled.empty() && filled.size() < kVolumeWidth)
        filled.insert(0, kVolumeWidth - filled.size(), ' ');
    return filled;
}

// The columns are found by position alone, so each field must have its full width: "7", "AB", "3"
// and "Title" give "  7AB3Title".
std::string compose(std::string_view volume, std::string_view code, std::string_view rating,
                    std::string_view title) {
    std::string line = filledVolume(volume);
    line.append(code).append(rating).append(title);
    return line;
}

}  // namespace korvanel::record_line
