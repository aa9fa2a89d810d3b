/*
 * Text and number rules shared by every screen, report and file line.
 *
 * Pure functions with no state. Texts are byte strings (std::string), no
 * character-set conversion; positions are counted from 1. Numbers that the
 * program keeps are single precision (float); leadingNumber computes in
 * double and callers round with storedNumber where they keep the value.
 *
 * Inputs outside an operation's domain never crash: each function documents
 * the defined answer it gives so that a caller can refuse it.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvanel {

// The value of the number at the start of text, 0 when there is none.
// A value beyond the double range comes back as +/-infinity.
double leadingNumber(std::string_view text);

// Rounds a computed value to single precision the way stored numbers are kept
// (nearest, halves to even); beyond the float range it gives +/-infinity.
float storedNumber(double value);

// Largest whole number not greater than x (floor). Non-finite x is returned as is.
double integerPart(double x);

// Nearest whole number, halves to even, when it lies in -32768..32767;
// nullopt otherwise (also for NaN and infinities).
std::optional<int> toSlotIndex(double x);

// Display form: sign position, 7 significant digits, fixed or E notation.
// Non-finite values give " inf", "-inf" or " nan".
std::string numberText(float x);

// numberText followed by one blank.
std::string printedNumber(float x);

// a-z become A-Z; every other byte is unchanged.
std::string upperCase(std::string_view text);

// The text without the blanks (spaces) at its start and its end.
std::string_view trimBlanks(std::string_view text);

// Byte order (unsigned), shorter first on a common prefix: <0, 0, >0.
int compareText(std::string_view a, std::string_view b);

// First n bytes; n <= 0 gives the empty text, n >= length the whole text.
std::string leftPart(std::string_view text, long n);

// Last n bytes; n <= 0 gives the empty text, n >= length the whole text.
std::string rightPart(std::string_view text, long n);

// At most n bytes from position start (1-based). start < 1 is taken as 1;
// n <= 0 or a start beyond the end gives the empty text.
std::string middlePart(std::string_view text, long start, long n);

// The text cut into lines of at most width bytes, each break at the last
// blank that leaves the line within the width (the blanks at a break are
// dropped), or at the width itself where a word is longer.
std::vector<std::string_view> wrapAtBlanks(std::string_view text, std::size_t width);

}  // namespace korvanel
