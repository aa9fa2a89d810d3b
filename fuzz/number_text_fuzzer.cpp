/*
 * Fuzz target for the display form of numbers (numberText, printedNumber).
 *
 * Numbers come two ways from one input: its first four bytes as the bits of a
 * float (every finite value, subnormals included), and the whole input as a
 * typed text read with leadingNumber and kept in single precision, the way
 * the program keeps typed numbers. Checked for every finite value:
 *  - the form equals an independent one built from the exact decimal
 *    expansion given by printf: 7 significant digits, the 8th rounding half
 *    up, trailing zeros dropped, fixed notation when the power of ten of the
 *    last digit is within -7..7 and no more than 7 digits stand before the
 *    point, else E notation with a signed exponent of at least two digits;
 *  - a negative value's form is the positive one's with a minus sign;
 *  - reading the form back gives the value to within the 7 digits;
 *  - printedNumber is the form followed by one blank.
 */
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "console/textrules.h"

using namespace korvanel;

namespace {

[[noreturn]] void fail(const char* what, float x, const std::string& got,
                       const std::string& expected) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    std::fprintf(stderr,
                 "number_text invariant broken: %s\nvalue %.9g (bits %08x)\ngot      [%s]\n"
                 "expected [%s]\n",
                 what, static_cast<double>(x), bits, got.c_str(), expected.c_str());
    std::abort();
}

// The display form built from printf's exact expansion of |x|.
std::string referenceForm(float x) {
    if (x == 0.0f) return " 0";
    char buf[256];
    std::snprintf(buf, sizeof buf, "%.150e", std::fabs(static_cast<double>(x)));
    std::string digits;
    const char* p = buf;
    for (; *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') digits += *p;
    }
    int power = std::atoi(p + 1);
    std::string d = digits.substr(0, 7);
    if (digits[7] >= '5') {
        int i = 6;
        while (i >= 0 && d[static_cast<std::size_t>(i)] == '9')
            d[static_cast<std::size_t>(i--)] = '0';
        if (i < 0) {
            d = "1" + d.substr(0, 6);
            ++power;
        } else {
            ++d[static_cast<std::size_t>(i)];
        }
    }
    while (d.size() > 1 && d.back() == '0') d.pop_back();
    const int n = static_cast<int>(d.size());
    const int e = power - n + 1;
    std::string out = x < 0 ? "-" : " ";
    if (e >= -7 && e <= 7 && n + e <= 7) {
        const int before = n + e;
        if (before <= 0) {
            out += "." + std::string(static_cast<std::size_t>(-before), '0') + d;
        } else if (before >= n) {
            out += d + std::string(static_cast<std::size_t>(before - n), '0');
        } else {
            out += d.substr(0, static_cast<std::size_t>(before)) + "." +
                   d.substr(static_cast<std::size_t>(before));
        }
        return out;
    }
    out += d.substr(0, 1);
    if (n > 1) out += "." + d.substr(1);
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "E%c%02d", power < 0 ? '-' : '+', std::abs(power));
    return out + exponent;
}

void check(float x) {
    if (!std::isfinite(x)) {
        numberText(x);
        return;
    }
    const std::string got = numberText(x);
    const std::string expected = referenceForm(x);
    if (got != expected) fail("display form differs", x, got, expected);
    if (printedNumber(x) != got + " ")
        fail("printedNumber is not the form and a blank", x, printedNumber(x), got + " ");
    if (x != 0.0f) {
        const std::string negative = numberText(-x);
        if (negative.substr(1) != got.substr(1) || negative[0] == got[0])
            fail("negative form is not the positive one with a minus", -x, negative, got);
    }
    const double back = leadingNumber(got);
    const double tolerance = std::fabs(static_cast<double>(x)) * 5.000001e-7 +
                             static_cast<double>(std::numeric_limits<float>::denorm_min());
    if (std::fabs(back - static_cast<double>(x)) > tolerance)
        fail("the form does not read back as the value", x, got, expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= 4) {
        float x = 0;
        std::memcpy(&x, data, sizeof x);
        check(x);
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check(storedNumber(leadingNumber(text)));
    return 0;
}
