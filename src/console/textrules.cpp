/*
 * Text and number rules: reading a number out of a text, the display form of
 * numbers, upper-casing, text order and cutting texts.
 *
 * Rules kept here:
 * - leadingNumber reads either the & form (base 16 or 8, no blanks skipped)
 *   or the decimal form (blanks, tabs, LF and CR ignored anywhere). Only the
 *   first 18 significant decimal digits count; later ones keep the magnitude.
 *   The decimal value is converted by the C library (correctly rounded).
 * - An & number whose digits exceed 32 bits keeps the low 32 bits of its
 *   value, read as a signed 32-bit number.
 * - numberText rounds half up on the 8th digit of the exact decimal expansion
 *   of the float, never on a binary approximation.
 * - Nothing here has state; out-of-domain inputs give the defined answers
 *   documented in the header.
 */
#include "console/textrules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace korvanel {

namespace {

constexpr std::size_t kSignificantDigits = 18;
// Any exponent beyond this is already far outside the double range.
constexpr long long kExponentClamp = 1000000;

bool isDecimalDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

bool isIgnoredInDecimal(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

unsigned char upperByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// Value of one digit in base 16 or 8, or -1 when c is not a digit of that base.
int digitValue(unsigned char c, int base) {
    int v = -1;
    if (isDecimalDigit(c)) {
        v = c - '0';
    } else {
        unsigned char u = upperByte(c);
        if (u >= 'A' && u <= 'F') v = u - 'A' + 10;
    }
    return (v >= 0 && v < base) ? v : -1;
}

// The & form, starting at the byte after the ampersand.
double readBasedNumber(std::string_view text, std::size_t pos) {
    int base = 8;
    if (pos < text.size()) {
        unsigned char u = upperByte(static_cast<unsigned char>(text[pos]));
        if (u == 'H') {
            base = 16;
            ++pos;
        } else if (u == 'O') {
            ++pos;
        }
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    std::uint64_t value = 0;
    bool beyond32 = false;
    for (; pos < text.size(); ++pos) {
        int d = digitValue(static_cast<unsigned char>(text[pos]), base);
        if (d < 0) break;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        if (value > 0xFFFFFFFFull) {
            beyond32 = true;
            value &= 0xFFFFFFFFull;
        }
    }
    std::int64_t result;
    if (!beyond32 && value <= 0xFFFFull) {
        result = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    } else {
        result = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }
    if (negative) result = -result;
    return static_cast<double>(result);
}

// Next byte of the decimal form that is not ignored, or text.size().
std::size_t skipIgnored(std::string_view text, std::size_t pos) {
    while (pos < text.size() && isIgnoredInDecimal(static_cast<unsigned char>(text[pos]))) ++pos;
    return pos;
}

// The decimal form, starting at pos.
double readDecimalNumber(std::string_view text, std::size_t pos) {
    bool negative = false;
    pos = skipIgnored(text, pos);
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        pos = skipIgnored(text, pos + 1);
    }

    // value = digits x 10^(scale + exponent)
    std::string digits;
    long long scale = 0;
    bool pointSeen = false;
    while (pos < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[pos]);
        if (c == '.') {
            if (pointSeen) break;
            pointSeen = true;
        } else if (isDecimalDigit(c)) {
            if (digits.empty() && c == '0') {
                if (pointSeen) --scale;
            } else if (digits.size() < kSignificantDigits) {
                digits.push_back(static_cast<char>(c));
                if (pointSeen) --scale;
            } else if (!pointSeen) {
                ++scale;
            }
        } else {
            break;
        }
        pos = skipIgnored(text, pos + 1);
    }

    long long exponent = 0;
    if (pos < text.size()) {
        unsigned char u = upperByte(static_cast<unsigned char>(text[pos]));
        if (u == 'E' || u == 'D') {
            pos = skipIgnored(text, pos + 1);
            bool negativeExponent = false;
            if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
                negativeExponent = text[pos] == '-';
                pos = skipIgnored(text, pos + 1);
            }
            while (pos < text.size() && isDecimalDigit(static_cast<unsigned char>(text[pos]))) {
                if (exponent < kExponentClamp) exponent = exponent * 10 + (text[pos] - '0');
                pos = skipIgnored(text, pos + 1);
            }
            if (negativeExponent) exponent = -exponent;
        }
    }

    if (digits.empty()) return 0.0;
    long long power = std::clamp(scale + exponent, -kExponentClamp, kExponentClamp);
    std::string normalised = digits + "e" + std::to_string(power);
    double value = std::strtod(normalised.c_str(), nullptr);
    if (value == 0.0) return 0.0;
    return negative ? -value : value;
}

// The exact decimal expansion of a positive finite value cut to its first
// eight significant digits, and the power of ten of the first one. The C
// library prints a double exactly at any precision; 119 digits after the
// point hold the whole expansion of every float. The decimal point (which
// the locale may change) is skipped with every other non-digit.
void leadingDigits(double value, std::string& eight, int& power) {
    // Whole numbers (entry numbers, counts) are their own expansion.
    if (value < 1e18 && value == std::floor(value)) {
        char whole[24];
        const auto result =
            std::to_chars(whole, whole + sizeof whole, static_cast<unsigned long long>(value));
        const auto count = static_cast<std::size_t>(result.ptr - whole);
        eight.assign(whole, std::min<std::size_t>(count, 8));
        power = static_cast<int>(count) - 1;
        return;
    }
    char buffer[160];
    const int written = std::snprintf(buffer, sizeof buffer, "%.119e", value);
    const std::string_view text(buffer, static_cast<std::size_t>(std::max(written, 0)));
    const std::size_t e = text.find('e');
    eight.clear();
    for (std::size_t i = 0; i < e && eight.size() < 8; ++i) {
        if (isDecimalDigit(static_cast<unsigned char>(text[i]))) eight.push_back(text[i]);
    }
    power = e == std::string_view::npos ? 0 : std::atoi(buffer + e + 1);
}

}  // namespace

double leadingNumber(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n')) {
        ++pos;
    }
    if (pos < text.size() && text[pos] == '&') return readBasedNumber(text, pos + 1);
    return readDecimalNumber(text, pos);
}

float storedNumber(double value) {
    if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    constexpr double kMax = std::numeric_limits<float>::max();
    // Halfway between the largest float and 2^128: from here on nearest is infinity.
    const double kOverflow = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
    double magnitude = std::fabs(value);
    if (magnitude >= kOverflow) {
        return std::signbit(value) ? -std::numeric_limits<float>::infinity()
                                   : std::numeric_limits<float>::infinity();
    }
    if (magnitude > kMax)
        return std::signbit(value) ? -static_cast<float>(kMax) : static_cast<float>(kMax);
    return static_cast<float>(value);
}

double integerPart(double x) {
    return std::floor(x);
}

std::optional<int> toSlotIndex(double x) {
    if (!std::isfinite(x) || x < -40000.0 || x > 40000.0) return std::nullopt;
    double lower = std::floor(x);
    double fraction = x - lower;  // exact in this range
    double nearest = lower;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(lower, 2.0) != 0.0)) nearest = lower + 1.0;
    if (nearest < -32768.0 || nearest > 32767.0) return std::nullopt;
    return static_cast<int>(nearest);
}

std::string numberText(float x) {
    if (std::isnan(x)) return " nan";
    if (std::isinf(x)) return x < 0 ? "-inf" : " inf";
    if (x == 0.0f) return " 0";

    std::string out(1, x < 0 ? '-' : ' ');
    std::string digits;
    int power = 0;
    leadingDigits(std::fabs(static_cast<double>(x)), digits, power);

    bool roundUp = digits.size() == 8 && digits[7] >= '5';
    digits.resize(std::min<std::size_t>(digits.size(), 7));
    if (roundUp) {
        int i = static_cast<int>(digits.size()) - 1;
        while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') {
            digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++digits[static_cast<std::size_t>(i)];
        } else {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++power;
        }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    const int n = static_cast<int>(digits.size());
    const int e = power - (n - 1);
    if (std::abs(e) <= 7 && n + e <= 7) {
        const int before = n + e;
        if (before >= n) {
            out += digits;
            out.append(static_cast<std::size_t>(before - n), '0');
        } else if (before > 0) {
            out += digits.substr(0, static_cast<std::size_t>(before));
            out += '.';
            out += digits.substr(static_cast<std::size_t>(before));
        } else {
            out += '.';
            out.append(static_cast<std::size_t>(-before), '0');
            out += digits;
        }
        return out;
    }

    out += digits[0];
    if (n > 1) {
        out += '.';
        out += digits.substr(1);
    }
    out += 'E';
    out += power < 0 ? '-' : '+';
    std::string exponent = std::to_string(std::abs(power));
    if (exponent.size() < 2) exponent.insert(exponent.begin(), '0');
    out += exponent;
    return out;
}

std::string printedNumber(float x) {
    return numberText(x) + " ";
}

std::string upperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(upperByte(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

int compareText(std::string_view a, std::string_view b) {
    std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::string leftPart(std::string_view text, long n) {
    if (n <= 0) return {};
    return std::string(text.substr(0, static_cast<std::size_t>(n)));
}

std::string rightPart(std::string_view text, long n) {
    if (n <= 0) return {};
    std::size_t count = std::min(text.size(), static_cast<std::size_t>(n));
    return std::string(text.substr(text.size() - count));
}

std::string middlePart(std::string_view text, long start, long n) {
    if (start < 1) start = 1;
    if (n <= 0 || static_cast<std::size_t>(start) > text.size()) return {};
    return std::string(
        text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(n)));
}

std::vector<std::string_view> wrapAtBlanks(std::string_view text, std::size_t width) {
    if (width == 0) width = 1;
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t take = text.size();
        if (take > width) {
            take = width;
            const std::size_t blank = text.substr(0, width + 1).rfind(' ');
            if (blank != std::string_view::npos && blank > 0) take = blank;
        }
        lines.push_back(text.substr(0, take));
        text.remove_prefix(take);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    }
    return lines;
}

}  // namespace korvanel
