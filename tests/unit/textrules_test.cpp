// The text and number rules: reading numbers, their display form, and texts.
#include "console/textrules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace korvanel {
namespace {

struct NumberCase {
    std::string text;
    double value;
};

TEST(LeadingNumber, ReadsDecimalNumbers) {
    // Blanks, tabs and line ends are skipped even between digits, so "1 2 3" gives 123 and
    // "4\r\n2" gives 42. E and D both open an exponent, and one without digits is dropped: "5E+"
    // stays 5. Reading stops at the first character that does not fit, so "2.5.1" ends at its
    // second point.
    const std::vector<NumberCase> cases = {
        {" 7", 7},       {"  -3.5xyz", -3.5}, {"1 2 3", 123}, {"- 5", -5},      {"+4", 4},
        {"0", 0},        {"1e", 1},           {"5E", 5},      {"5E+", 5},       {"1e3", 1000},
        {"1 E 3", 1000}, {"1D2", 100},        {"1d-2", 0.01}, {"2.5E-1", 0.25}, {"2.5.1", 2.5},
        {".5", 0.5},     {"5.", 5},           {"0.05", 0.05}, {"007.25", 7.25}, {"12abc", 12},
        {"5-3", 5},      {"1,000", 1},        {"3%", 3},      {"3&", 3},        {"2.5!", 2.5},
        {"2.5#", 2.5},   {"\t\n42", 42},      {"\r42", 42},   {"4\r\n2", 42},
    };
    for (const auto& c : cases) EXPECT_EQ(leadingNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(LeadingNumber, TextsWithoutDigitsOrWithZeroDigitsGiveZero) {
    for (const char* text : {"", "abc", "-", "+", ".", "E5", "-.", "  ", "-0", "-0E5", "0.000E9"}) {
        double v = leadingNumber(text);
        EXPECT_EQ(v, 0.0) << '"' << text << '"';
        // Minus zero equals 0.0, so the comparison above would let it pass. Only the sign bit
        // shows that "-0" comes out as plain zero.
        EXPECT_FALSE(std::signbit(v)) << '"' << text << '"';
    }
}

TEST(LeadingNumber, ReadsAmpersandForms) {
    // & and &O read octal, &H hexadecimal. A result that fits 16 bits is taken as a signed 16-bit
    // number, so &HFFFF is -1, while &H10000 needs more and is 65536. Spaces may stand ahead of
    // the & but not behind it, and a digit outside the base ends the number: &18 is octal 1.
    const std::vector<NumberCase> cases = {
        {"&h10", 16},       {"&H1F", 31},       {"&H1f", 31},
        {"&HFFFF", -1},     {"&H8000", -32768}, {"&H7FFF", 32767},
        {"&H10000", 65536}, {"&HFFFFFFFF", -1}, {"&H80000000", -2147483648.0},
        {"&17", 15},        {"&O17", 15},       {"&o777", 511},
        {"&177777", -1},    {"&H-1F", -31},     {"&-17", -15},
        {"&H+10", 16},      {"&18", 1},         {"&HFG", 15},
        {"  &H10", 16},     {"&H", 0},          {"&", 0},
        {"&8", 0},          {"& 17", 0},        {"&H 1F", 0},
        {"\r&H10", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(leadingNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(LeadingNumber, AmpersandDigitsBeyond32BitsKeepTheLow32Bits) {
    EXPECT_EQ(leadingNumber("&H100000000"), 0);
    EXPECT_EQ(leadingNumber("&H1FFFFFFFF"), -1);
    EXPECT_EQ(leadingNumber("&H10000FFFF"), 65535);  // not read as 16 bits
    // These are 84 bits of digits; the low 32 are FFFFFFF7, which is -9 as a signed number.
    EXPECT_EQ(leadingNumber("&HFFFFFFFFFFFFFFFFFFFF7"), -9);
}

TEST(LeadingNumber, OnlyTheFirst18SignificantDigitsCount) {
    // 2^53 + 1 lies halfway between two doubles: the digits after the 18th
    // would tip it upward, but they do not count.
    EXPECT_EQ(leadingNumber("9007199254740993.0001"), 9007199254740992.0);
    // Leading zeros are not significant. If they used up places among the 18, digits of the number
    // itself would be cut off.
    EXPECT_EQ(leadingNumber("000009007199254740993.0001"), 9007199254740992.0);
    // Here the final 1 is the 18th digit, after 16 before the point and a zero behind it, so it
    // counts and tips the value up to the next double.
    EXPECT_EQ(leadingNumber("9007199254740993.01"), 9007199254740994.0);
    // Later digits still count for the magnitude.
    EXPECT_EQ(leadingNumber("1234567890123456789999"), 1.23456789012345678e21);
    EXPECT_EQ(leadingNumber("0.00001234567890123456789"), 1.23456789012345678e-5);
}

TEST(LeadingNumber, ValuesBeyondDoubleRangeGiveInfinityOrZero) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(leadingNumber("1E400"), inf);
    EXPECT_EQ(leadingNumber("-1E400"), -inf);
    // This exponent does not fit a 64-bit integer; if it wrapped round while being read, the
    // result could turn from infinity into zero.
    EXPECT_EQ(leadingNumber("1E999999999999999999999"), inf);
    EXPECT_EQ(leadingNumber(std::string(400, '9')), inf);
    EXPECT_EQ(leadingNumber("1E-400"), 0);
    EXPECT_EQ(leadingNumber("-1E-999999999999999999"), 0);
    // A long run of fraction digits does not push small values out of range.
    EXPECT_EQ(leadingNumber("0." + std::string(500, '0') + "1E501"), 1);
}

TEST(StoredNumber, RoundsToNearestSinglePrecision) {
    EXPECT_EQ(storedNumber(leadingNumber("9999999.6")), 1e7f);
    EXPECT_EQ(storedNumber(16777217.0), 16777216.0f);  // halfway: to even
    EXPECT_EQ(storedNumber(16777219.0), 16777220.0f);  // halfway: to even
    EXPECT_EQ(storedNumber(0.1), 0.1f);
    const float inf = std::numeric_limits<float>::infinity();
    const float fmax = std::numeric_limits<float>::max();
    EXPECT_EQ(storedNumber(1e39), inf);
    EXPECT_EQ(storedNumber(-1e39), -inf);
    EXPECT_EQ(storedNumber(std::numeric_limits<double>::infinity()), inf);
    // This is above the largest float by less than half a step, so it rounds back down and not to
    // infinity.
    EXPECT_EQ(storedNumber(static_cast<double>(fmax) * (1 + 1e-9)), fmax);
    // 2^128 - 2^103 lies exactly halfway between the largest float, 2^128 - 2^104, and 2^128. The
    // tie goes to even, which here means infinity.
    EXPECT_EQ(storedNumber(std::ldexp(1.0, 128) - std::ldexp(1.0, 103)), inf);
    EXPECT_TRUE(std::isnan(storedNumber(std::nan(""))));
}

TEST(IntegerPart, IsFloor) {
    // The negative fractions tell floor from cutting off, which would turn -0.5 into 0 and -2.5
    // into -2.
    const std::vector<std::pair<double, double>> cases = {
        {2.7, 2}, {2, 2}, {-0.5, -1}, {-2.5, -3}, {0, 0}, {-3, -3}, {1e10 + 0.5, 1e10}};
    for (auto [x, want] : cases) EXPECT_EQ(integerPart(x), want) << x;
}

TEST(ToSlotIndex, RoundsHalvesToEven) {
    const std::vector<std::pair<double, int>> cases = {
        {0.4, 0},       {1.5, 2},         {2.5, 2},           {3.5, 4},        {-0.5, 0},
        {-1.5, -2},     {-2.5, -2},       {2.5000001, 3},     {0.49999999, 0}, {750, 750},
        {32767, 32767}, {-32768, -32768}, {-32768.5, -32768}, {32766.5, 32766}};
    for (auto [x, want] : cases) EXPECT_EQ(toSlotIndex(x), want) << x;
}

TEST(ToSlotIndex, RefusesValuesOutsideSixteenBits) {
    // The limit applies after rounding: 32767.5 goes to the even 32768 and is refused, while
    // -32768.5 in the test above goes to -32768 and is taken.
    for (double x : {32767.5, 32768.0, -32768.6, -32769.0, 1e30, -1e30,
                     std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_EQ(toSlotIndex(x), std::nullopt) << x;
    }
}

struct DisplayCase {
    float value;
    std::string text;
};

TEST(NumberText, GivesTheDisplayForm) {
    // The first character is a minus or a blank in its place, and no zero stands before the point.
    // At most seven digits are shown. The exponent form starts where seven places no longer hold
    // the number: 9999999 is plain and 1E+07 is not, .0000001 is plain, but 1.5E-07 would need
    // eight decimals.
    const std::vector<DisplayCase> cases = {
        {5, " 5"},
        {-2, "-2"},
        {0, " 0"},
        {-0.0f, " 0"},
        {0.5f, " .5"},
        {-0.25f, "-.25"},
        {1.5f, " 1.5"},
        {2.0f / 3.0f, " .6666667"},
        {1234567, " 1234567"},
        {12345678, " 1.234568E+07"},
        {1e7f, " 1E+07"},
        {1e-7f, " .0000001"},
        {1e-8f, " 1E-08"},
        {0.05f, " .05"},
        {0.1f, " .1"},
        {750, " 750"},
        {100, " 100"},
        {9999999, " 9999999"},
        {-1234.5f, "-1234.5"},
        {1.5e-7f, " 1.5E-07"},
        {123456.7f, " 123456.7"},
        {1e11f, " 1E+11"},
        {-3e20f, "-3E+20"},
        {std::numeric_limits<float>::max(), " 3.402823E+38"},
        {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
    };
    for (const auto& c : cases) EXPECT_EQ(numberText(c.value), c.text) << c.value;
}

TEST(NumberText, RoundsHalfUpOnTheExactDecimalExpansion) {
    // 12345665 is exact in single precision: its 8th digit 5 rounds up, not to even.
    EXPECT_EQ(numberText(12345665.0f), " 1.234567E+07");
    EXPECT_EQ(numberText(16777215.0f), " 1.677722E+07");
    EXPECT_EQ(numberText(12345664.0f), " 1.234566E+07");
    // 0.01 is 0.0099999997764825820922851562 in single precision: seven 9s carry.
    EXPECT_EQ(numberText(0.01f), " .01");
    EXPECT_EQ(numberText(1e-6f), " .000001");
    EXPECT_EQ(numberText(storedNumber(leadingNumber("9999999.6"))), " 1E+07");
}

TEST(NumberText, NonFiniteValues) {
    EXPECT_EQ(numberText(std::numeric_limits<float>::infinity()), " inf");
    EXPECT_EQ(numberText(-std::numeric_limits<float>::infinity()), "-inf");
    EXPECT_EQ(numberText(std::numeric_limits<float>::quiet_NaN()), " nan");
}

TEST(PrintedNumber, AddsOneBlank) {
    EXPECT_EQ(printedNumber(750), " 750 ");
    EXPECT_EQ(printedNumber(5), " 5 ");
    EXPECT_EQ(printedNumber(-2), "-2 ");
    EXPECT_EQ(printedNumber(0.5f), " .5 ");
}

TEST(UpperCase, TouchesOnlyLowerCaseLetters) {
    EXPECT_EQ(upperCase("abc xyz"), "ABC XYZ");
    EXPECT_EQ(upperCase("Star Wars 2: {`~}@[]"), "STAR WARS 2: {`~}@[]");
    const std::string high = "\x80\xe9\xff\x7f";
    EXPECT_EQ(upperCase(high), high);
    // The length 3 is given because a string built from the bare literal would end at the zero
    // byte.
    EXPECT_EQ(upperCase(std::string("a\0b", 3)), std::string("A\0B", 3));
    EXPECT_EQ(upperCase(""), "");
}

TEST(CompareText, IsUnsignedByteOrderShorterFirst) {
    struct Case {
        std::string a, b;
        int sign;
    };
    // The cases with bytes from 0x80 up fail if bytes are compared as signed char, where 0x80 is
    // negative and would sort before "z".
    const std::vector<Case> cases = {
        {"ab", "abc", -1}, {"abc", "ab", 1},        {"B", "a", -1},
        {"Z", "a", -1},    {"", "a", -1},           {"", "", 0},
        {"abc", "abc", 0}, {" 9", "0", -1},         {"9", "A", -1},
        {"z", "\x80", -1}, {"\xff", "\x80", 1},     {"a\xe9", "a\x7f", 1},
        {"abd", "abc", 1}, {"Alien", "Aliens", -1},
    };
    for (const auto& c : cases) {
        int r = compareText(c.a, c.b);
        // Only the sign of the result is fixed, so it is reduced to -1, 0 or 1 before the
        // comparison.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << '"' << c.a << "\" vs \"" << c.b << '"';
    }
}

TEST(Cutting, LeftAndRightParts) {
    const std::string t = "abcdef";
    EXPECT_EQ(leftPart(t, 0), "");
    EXPECT_EQ(leftPart(t, 2), "ab");
    EXPECT_EQ(leftPart(t, 6), t);
    EXPECT_EQ(leftPart(t, 99), t);
    EXPECT_EQ(leftPart(t, -1), "");
    EXPECT_EQ(rightPart(t, 0), "");
    EXPECT_EQ(rightPart(t, 2), "ef");
    EXPECT_EQ(rightPart(t, 6), t);
    EXPECT_EQ(rightPart(t, 99), t);
    EXPECT_EQ(rightPart(t, -3), "");
    EXPECT_EQ(leftPart("", 3), "");
    EXPECT_EQ(rightPart("", 3), "");
}

TEST(Cutting, MiddlePart) {
    struct Case {
        long start, n;
        std::string want;
    };
    const std::string t = "abcdef";
    // start counts from 1, and one below 1 is taken as 1 without shortening n: {0, 2} gives "ab",
    // not "a". In the last case start + n would overflow a long, so the end of the cut cannot be
    // found by simply adding them.
    const std::vector<Case> cases = {
        {1, 3, "abc"},
        {4, 3, "def"},
        {4, 99, "def"},
        {6, 1, "f"},
        {7, 1, ""},
        {99, 5, ""},
        {2, 0, ""},
        {2, -1, ""},
        {0, 2, "ab"},
        {-5, 2, "ab"},
        {1, 6, t},
        {3, 2, "cd"},
        {1, std::numeric_limits<long>::max(), t},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(middlePart(t, c.start, c.n), c.want) << c.start << ',' << c.n;
    }
}

}  // namespace
}  // namespace korvanel
