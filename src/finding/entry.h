/*
 * An entry of the catalogue as the finding commands see it: its number and
 * the fields of its record line, with no tie to the program's table.
 *
 * Rules kept here:
 *  - a record line holds the volume in columns 1-3, the type code in 4-5,
 *    the rating digit in 6 and the title from 7; a short line has empty
 *    fields where it ends;
 *  - a volume is its number when its columns hold digits with blanks on
 *    either side; anything else has no number;
 *  - the rating digits 0 to 5 have the labels " -- ", " G  ", " PG ",
 *    "PG13", " R  ", "NC17", and 6 to 9 four blanks; a column that is not a
 *    digit counts as 0, as the reports show it.
 */
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace korvanel::finding {

inline constexpr int kTableEntries = 750;

struct Entry {
    int number = 0;      // the entry number, 1 to 750
    std::string volume;  // columns 1-3 as stored
    std::string code;    // columns 4-5 as stored
    char rating = '0';   // column 6 as stored
    std::string title;   // from column 7, code page bytes
};

inline constexpr std::array<std::string_view, 6> kRatingLabels = {" -- ", " G  ", " PG ",
                                                                  "PG13", " R  ", "NC17"};

// The entry a record line holds.
Entry entryFromLine(int number, std::string_view line);
// The volume's number; nullopt when its columns do not hold one.
std::optional<int> volumeNumber(std::string_view volume);
// The text without the blanks around it.
std::string_view trimmed(std::string_view text);
// The rating column's value: a digit's value, 0 for anything else.
int ratingValue(char rating);
// The four-character label the reports show for a rating column.
std::string_view ratingLabel(char rating);

}  // namespace korvanel::finding
