/*
 * Fuzz target for reading a number out of a text (leadingNumber) and the
 * conversions that follow it where a number is kept or used as a slot index.
 *
 * The input is the text. Checked for every input:
 *  - the result is never NaN;
 *  - leading blanks, tabs and line feeds change nothing;
 *  - in the decimal form a blank inserted anywhere changes nothing, and a
 *    minus sign put in front of a number that starts with a digit or point
 *    negates it;
 *  - a plain decimal text (sign, at most 18 significant digits, point,
 *    exponent with E or D) gives exactly what a correctly rounded decimal
 *    conversion gives;
 *  - an & number within 32 bits gives the value of its digits, read as a
 *    signed 16-bit number when it fits in 16 bits, else as a signed 32-bit one;
 *  - storedNumber is the nearest float, toSlotIndex the nearest whole number
 *    (halves to even) within -32768..32767, integerPart the floor.
 */
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "console/textrules.h"

using namespace korvanel;

namespace {

[[noreturn]] void fail(const char* what, std::string_view text) {
    std::fprintf(stderr, "leading_number invariant broken: %s\ntext (%zu bytes):", what,
                 text.size());
    for (unsigned char c : text) std::fprintf(stderr, " %02x", c);
    std::fprintf(stderr, "\n");
    std::abort();
}

bool same(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t skipLeading(std::string_view t) {
    std::size_t p = 0;
    while (p < t.size() && (t[p] == ' ' || t[p] == '\t' || t[p] == '\n')) ++p;
    return p;
}

// The value of a plain decimal text by a correctly rounded conversion, or
// nullopt when the text is not of that plain shape.
std::optional<double> plainDecimal(std::string_view t) {
    std::size_t p = 0;
    std::string norm;
    if (p < t.size() && (t[p] == '+' || t[p] == '-')) norm += t[p++];
    int significant = 0;
    bool anyDigit = false;
    bool point = false;
    for (; p < t.size(); ++p) {
        if (isDigit(t[p])) {
            anyDigit = true;
            if (significant > 0 || t[p] != '0') ++significant;
            norm += t[p];
        } else if (t[p] == '.' && !point) {
            point = true;
            norm += '.';
        } else {
            break;
        }
    }
    if (!anyDigit || significant > 18) return std::nullopt;
    if (p < t.size()) {
        const char e = t[p];
        if (e != 'e' && e != 'E' && e != 'd' && e != 'D') return std::nullopt;
        ++p;
        std::string exponent;
        if (p < t.size() && (t[p] == '+' || t[p] == '-')) exponent += t[p++];
        bool expDigit = false;
        for (; p < t.size() && isDigit(t[p]); ++p) {
            exponent += t[p];
            expDigit = true;
        }
        if (!expDigit || p != t.size()) return std::nullopt;
        norm += 'e';
        norm += exponent;
    }
    return std::strtod(norm.c_str(), nullptr);
}

// The value of an & number whose digits stay within 32 bits, or nullopt.
std::optional<double> basedNumber(std::string_view t, std::size_t p) {
    int base = 8;
    if (p < t.size() && (t[p] == 'h' || t[p] == 'H')) {
        base = 16;
        ++p;
    } else if (p < t.size() && (t[p] == 'o' || t[p] == 'O')) {
        ++p;
    }
    bool negative = false;
    if (p < t.size() && (t[p] == '+' || t[p] == '-')) negative = t[p++] == '-';
    std::uint64_t value = 0;
    for (; p < t.size(); ++p) {
        int d = -1;
        const char c = t[p];
        if (isDigit(c)) d = c - '0';
        if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0 || d >= base) break;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    std::int64_t v = value <= 0xFFFF ? static_cast<std::int16_t>(static_cast<std::uint16_t>(value))
                                     : static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return static_cast<double>(negative ? -v : v);
}

void checkConversions(double r, std::string_view text) {
    if (std::isfinite(r)) {
        const double ip = integerPart(r);
        if (!(ip <= r && (ip + 1 > r || r - ip < 1) && ip == std::trunc(ip)))
            fail("integerPart is not the floor", text);
        if (std::fabs(r) <= std::numeric_limits<float>::max() &&
            storedNumber(r) != static_cast<float>(r))
            fail("storedNumber is not the nearest float", text);
    }
    const std::optional<int> slot = toSlotIndex(r);
    if (slot) {
        if (*slot < -32768 || *slot > 32767) fail("toSlotIndex outside -32768..32767", text);
        const double diff = static_cast<double>(*slot) - r;
        if (std::fabs(diff) > 0.5) fail("toSlotIndex is not the nearest whole number", text);
        if (std::fabs(diff) == 0.5 && *slot % 2 != 0) fail("toSlotIndex half not to even", text);
    } else if (r >= -32768.5 && r < 32767.5) {
        fail("toSlotIndex refused a number within range", text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const double r = leadingNumber(text);
    if (std::isnan(r)) fail("NaN result", text);

    for (const char* lead : {" ", "\t", "\n", "  \t\n "}) {
        if (!same(leadingNumber(lead + text), r)) fail("leading blank changed the value", text);
    }

    const std::size_t first = skipLeading(text);
    const bool decimal = first >= text.size() || text[first] != '&';
    if (decimal) {
        const std::size_t step = text.size() <= 48 ? 1 : text.size() / 16;
        for (std::size_t p = first; p <= text.size(); p += step) {
            std::string spaced = text;
            spaced.insert(p, 1, ' ');
            if (!same(leadingNumber(spaced), r)) fail("an inserted blank changed the value", text);
        }
        if (!text.empty() && (isDigit(text[0]) || text[0] == '.')) {
            if (!same(leadingNumber("-" + text), -r)) fail("a minus sign did not negate", text);
            if (!same(leadingNumber("+" + text), r)) fail("a plus sign changed the value", text);
        }
        if (const std::optional<double> expected = plainDecimal(text)) {
            if (!same(*expected, r)) fail("plain decimal text misread", text);
        }
    } else if (const std::optional<double> expected = basedNumber(text, first + 1)) {
        if (!same(*expected, r)) fail("& number misread", text);
    }

    checkConversions(r, text);
    return 0;
}
