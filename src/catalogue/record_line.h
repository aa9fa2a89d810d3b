/*
 * The record line of one entry, the one place that knows its columns and the
 * rules its fields keep.
 *
 * Columns (counted from 1): the volume 1-3, right-justified with blanks in
 * front; the type code 4-5; the rating digit 6; the title from 7 to the end
 * of the line. A line too short for a column has that column empty.
 *
 * Field rules, the same for a field typed at options 8 and 9 and for one an
 * import reads: a volume holds a number other than 0 (its leading number, in
 * single precision) in at most three characters; a type code is exactly two
 * characters; a rating column is one character. How a rating is written
 * before it becomes that character (a digit typed, a label in a CSV file) is
 * each caller's own.
 */
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvanel::record_line {

inline constexpr std::size_t kVolumeAt = 0;
inline constexpr std::size_t kVolumeWidth = 3;
inline constexpr std::size_t kCodeAt = 3;
inline constexpr std::size_t kCodeWidth = 2;
inline constexpr std::size_t kRatingAt = 5;
inline constexpr std::size_t kTitleAt = 6;

// The columns of a line; each empty where the line stops before it.
std::string_view volume(std::string_view line);
std::string_view typeCode(std::string_view line);
std::string_view rating(std::string_view line);
std::string_view title(std::string_view line);

// The field rules (see above).
bool volumeHasNumber(std::string_view volume);
bool volumeFits(std::string_view volume);
bool codeFits(std::string_view code);
// A rating typed at the menu: its leading number from 0 to 5 (none counts as
// 0) in at most one character.
bool typedRatingFits(std::string_view rating);

// The rating digit's value, 0 for anything else (the leading number of the
// one-byte column).
int ratingDigit(std::string_view line);

// True when the line names an entry: a volume whose number is not 0 (the
// sentinel line's is), a type code and a rating digit.
bool isEntryLine(std::string_view line);

// Blanks in front of a one- or two-character volume, to three characters;
// other lengths stay as they are.
std::string filledVolume(std::string_view volume);

// The record line of the fields, each already passing its rule.
std::string compose(std::string_view volume, std::string_view code, std::string_view rating,
                    std::string_view title);

}  // namespace korvanel::record_line
