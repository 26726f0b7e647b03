/*
 * Tests the number text helpers: padded decimal and $-prefixed hexadecimal output, parsing a
 * counted run of characters, byte sizes in Bytes, KB, MB and GB, and system error messages. Every
 * expected value is written out except the known error message, which comes from Python's
 * os.strerror.
 */
#include "crashreport/toolkit/text/NumberText.h"

#include "OutsideTools.h"

#include <gtest/gtest.h>

// A positive width pads on the left and a negative one on the right; a '0' fill on the left goes
// after the minus sign, and a width shorter than the text never cuts it. Int64ToStrFill takes
// width and fill before the value.
TEST(NumberText, DecimalPadding) {
    EXPECT_EQ(IntToStrFill(-42, 5, '0'), "-0042");
    EXPECT_EQ(IntToStrFill(-42, 5, ' '), "  -42");
    EXPECT_EQ(IntToStrFill(-42, -5, ' '), "-42  ");
    EXPECT_EQ(IntToStrFill(-42, -5, '0'), "-4200");
    EXPECT_EQ(IntToStrFill(12345, 3, '0'), "12345");
    EXPECT_EQ(IntToStrFill(INT32_MIN, 0, ' '), "-2147483648");
    EXPECT_EQ(CardToStrFill(4294967295u, 12, '.'), "..4294967295");
    EXPECT_EQ(Int64ToStrFill(4, '0', -7), "-007");
    EXPECT_EQ(Int64ToStrFill(0, ' ', INT64_MIN), "-9223372036854775808");
    // PadText applies the same sign rule to plain text that starts with '-'.
    EXPECT_EQ(PadText("-x", 4, '0'), "-00x");
}

// The width counts digits and fill but not the "$", so width 8 with '0' gives eight digits after
// it. Negative values print as their 32-bit or 64-bit two's complement.
TEST(NumberText, DollarHexadecimal) {
    struct Case {
        std::string actual, expected;
    };
    const Case cases[] = {
        {IntToHexFill(31, 8, '0'), "$0000001f"},
        {IntToHexFill(31, 8, ' '), "      $1f"},
        {IntToHexFill(31, -8, ' '), "$1f      "},
        {IntToHexFill(31, 0, ' '), "$1f"},
        {IntToHexFill(31, 1, ' '), "$1f"},
        {IntToHexFill(31, 3, ' '), " $1f"},
        {IntToHexFill(31, 4, 'a'), "$aa1f"}, // a hexadecimal fill goes behind the "$"
        {IntToHexFill(-1, 1, '0'), "$ffffffff"},
        {CardToHexFill(0, 1, '0'), "$0"},
        {CardToHexFill(0xABCDEF, 0, ' '), "$abcdef"},
        {Int64ToHexFill(0x1F, 4, '0'), "$001f"},
        {Int64ToHexFill(0x100000002LL, 0, '0'), "$100000002"},
        {Int64ToHexFill(-1, 0, '0'), "$ffffffffffffffff"},
        {Int64ToHexFill(0xA00000000LL, 12, ' '), "   $a00000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.actual, c.expected);
    }
}

// count limits how many characters are read, so "1234" with 2 gives 12. Hexadecimal wraps at 32
// bits: "ffffffff" is -1 and "100000001" is 1. A count of 0 or less, a lone minus and a null
// pointer each give 0.
TEST(NumberText, ParseNumberChars) {
    const std::tuple<bool, std::string, int, std::int32_t> cases[] = {
        {false, "1234", 4, 1234},  {false, "1234", 2, 12}, {false, "-42", 3, -42},
        {true, "1f", 2, 31},       {true, "-FF", 3, -255}, {true, "ffffffff", 8, -1},
        {true, "100000001", 9, 1}, {false, "1x2", 3, 102}, {false, "1a", 2, 20},
        {false, "7", 0, 0},        {false, "7", -1, 0},    {false, "-", 1, 0},
    };
    for (const auto& [hex, text, count, expected] : cases) {
        EXPECT_EQ(ParseNumberChars(hex, text.c_str(), count), expected) << text << "/" << count;
    }
    EXPECT_EQ(ParseNumberChars(true, nullptr, 3), 0);
}

// The sign is dropped, the largest unit up to GB is chosen, and two decimals are cut rather than
// rounded: 1048575 / 1024 = 1023.999 shows as 1023,99 KB. INT64_MIN gives 2^63 / 2^30 = 8589934592
// GB.
TEST(NumberText, SizeToText) {
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "0 Bytes"},          {1023, "1023 Bytes"},      {-1023, "1023 Bytes"},
        {1024, "1,00 KB"},       {1536, "1,50 KB"},         {1048575, "1023,99 KB"},
        {-1536, "1,50 KB"},      {1048576, "1,00 MB"},      {1073741823, "1023,99 MB"},
        {1073741824, "1,00 GB"}, {5LL << 40, "5120,00 GB"}, {INT64_MIN, "8589934592,00 GB"},
    };
    for (const auto& [size, expected] : cases) {
        EXPECT_EQ(SizeToText(size, ','), expected) << size;
    }
    EXPECT_EQ(SizeToText(1536, '.'), "1.50 KB");
    // Without a separator argument, SizeToText uses the system's decimal separator.
    const char separator = DecimalSeparatorChar();
    EXPECT_EQ(SizeToText(1536), std::string("1") + separator + "50 KB");
}

TEST(NumberText, OsErrorText) {
    // Error 2 must match the C library's message; unknown codes fall back to a fixed phrase with
    // the code in $ hexadecimal.
    const std::string expected = runPython("import os; print(os.strerror(2), end='')");
    EXPECT_EQ(OsErrorText(2), expected);
    EXPECT_EQ(OsErrorText(0x12345), "Unknown system error $12345");
    EXPECT_EQ(OsErrorText(0xC0000005), "Unknown system error $c0000005");
}
