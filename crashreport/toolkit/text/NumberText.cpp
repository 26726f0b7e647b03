/*
 * Formats integers as decimal, or as lowercase hex behind a '$', and pads them through PadText. It
 * also parses digit runs into 32-bit values, writes byte counts in Bytes, KB, MB or GB with the
 * locale's decimal separator, and turns system error codes into one-line text. PadText sets the
 * width rule for all of them: a positive width pads on the left, a negative one on the right, to
 * its absolute value.
 */
#include "crashreport/toolkit/text/NumberText.h"

#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

bool isDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int digitValue(char c) {
    if (isDecimalDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // Any other character counts as 0, so ParseNumberChars reads a stray character as a zero
    // digit.
    return 0;
}

std::string decimalDigits(std::uint64_t magnitude, bool negative = false) {
    // 24 bytes hold the 20 digits of the largest 64-bit value plus a sign; digits are written from
    // the end backwards.
    char buffer[24];
    char* p = buffer + sizeof buffer;
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) {
        *--p = '-';
    }
    return std::string(p, buffer + sizeof buffer);
}

std::string signedDecimal(std::int64_t value) {
    // Negating in unsigned arithmetic gives INT64_MIN its magnitude 9223372036854775808 without
    // overflow.
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    return decimalDigits(magnitude, value < 0);
}

std::string hexDigitsOf(std::uint32_t value) {
    char buffer[8];
    char* p = buffer + sizeof buffer;
    do {
        *--p = hexDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    return std::string(p, buffer + sizeof buffer);
}

std::string dollarHex(const std::string& digits, int width, char fill) {
    std::string text(1, '$');
    // The '$' never counts against the width. "ff" with width 4 and fill ' ' becomes "  $ff", with
    // fill '0' it becomes "$00ff", and with width -4 and fill ' ' it becomes "$ff  ".
    if (width >= 0 && !isHexDigit(fill)) {
        return PadText(text.append(digits), width + 1, fill);
    }
    return text.append(PadText(digits, width, fill));
}

char readDecimalSeparator() {
    // The empty locale name takes the numeric category from the environment. Without it, or with a
    // multi-byte or non-ASCII radix, ',' is used.
    const locale_t locale = newlocale(LC_NUMERIC_MASK, "", nullptr);
    if (locale == nullptr) {
        return ',';
    }
    const char* radix = nl_langinfo_l(RADIXCHAR, locale);
    // A separator of several bytes (a UTF-8 sequence) has no one-byte form.
    const bool single = radix != nullptr && radix[0] != 0 && radix[1] == 0 &&
                        static_cast<unsigned char>(radix[0]) < 0x80;
    const char separator = single ? radix[0] : ',';
    freelocale(locale);
    return separator;
}

} // namespace

std::string PadText(const std::string& text, int width, char fill) {
    // Taking llabs of a 64-bit width keeps INT_MIN from overflowing. A width of 0, or one not
    // longer than the text, returns the text unchanged.
    const std::int64_t missing =
        std::llabs(static_cast<std::int64_t>(width)) - static_cast<std::int64_t>(text.size());
    if (missing <= 0) {
        return text;
    }
    const std::string padding(static_cast<std::size_t>(missing), fill);
    if (width <= 0) {
        return text + padding;
    }
    // A digit fill goes between the minus sign and the digits: "-42" at width 5 with '0' gives
    // "-0042".
    if (isDecimalDigit(fill) && !text.empty() && text[0] == '-') {
        return "-" + padding + text.substr(1);
    }
    return padding + text;
}

std::string IntToStrFill(std::int32_t value, int width, char fill) {
    return PadText(signedDecimal(value), width, fill);
}

std::string CardToStrFill(std::uint32_t value, int width, char fill) {
    return PadText(decimalDigits(value), width, fill);
}

std::string Int64ToStrFill(int width, char fill, std::int64_t value) {
    return PadText(signedDecimal(value), width, fill);
}

std::string IntToHexFill(std::int32_t value, int width, char fill) {
    // A negative value shows its two's-complement bits, so -1 gives "$ffffffff".
    return CardToHexFill(static_cast<std::uint32_t>(value), width, fill);
}

std::string CardToHexFill(std::uint32_t value, int width, char fill) {
    return dollarHex(hexDigitsOf(value), width, fill);
}

std::string Int64ToHexFill(std::int64_t value, int width, char fill) {
    const auto bits = static_cast<std::uint64_t>(value);
    const auto high = static_cast<std::uint32_t>(bits >> 32);
    const auto low = static_cast<std::uint32_t>(bits);
    const std::string digits =
        high == 0 ? hexDigitsOf(low) : hexDigitsOf(high) + PadText(hexDigitsOf(low), 8, '0');
    return dollarHex(digits, width, fill);
}

std::int32_t ParseNumberChars(bool hexadecimal, const char* chars, int count) {
    if (chars == nullptr || count < 1) {
        return 0;
    }
    const std::uint32_t base = hexadecimal ? 16 : 10;
    // Only a leading '-' is a sign. The arithmetic is unsigned, so it wraps modulo 2^32, and
    // negation comes last: "-12" goes 0, 1, 12 and returns -12.
    const bool negative = chars[0] == '-';
    std::uint32_t value = negative ? 0 : static_cast<std::uint32_t>(digitValue(chars[0]));
    for (int i = 1; i < count; ++i) {
        value = value * base + static_cast<std::uint32_t>(digitValue(chars[i]));
    }
    return static_cast<std::int32_t>(negative ? 0 - value : value);
}

char DecimalSeparatorChar() {
    // Read once per process; later locale changes are not seen.
    static const char separator = readDecimalSeparator();
    return separator;
}

std::string SizeToText(std::int64_t size) {
    return SizeToText(size, DecimalSeparatorChar());
}

std::string SizeToText(std::int64_t size, char decimalSeparator) {
    // A negative size is shown by its magnitude, with no sign.
    const std::uint64_t n =
        size < 0 ? 0 - static_cast<std::uint64_t>(size) : static_cast<std::uint64_t>(size);
    if (n < 1024) {
        return decimalDigits(n) + " Bytes";
    }
    std::uint64_t hundredths;
    const char* unit;
    if (n < 1024 * 1024) {
        hundredths = n * 100 / 1024;
        unit = " KB";
    } else if (n < 1024 * 1024 * 1024) {
        hundredths = (n / 1024) * 100 / 1024;
        unit = " MB";
    } else {
        hundredths = (n / 1024 / 1024) * 100 / 1024;
        unit = " GB";
    }
    // In each unit hundredths is at least 100, so the separator always lands before the last two
    // digits: 1536 bytes give 150 and "1.50 KB". Lower digits are truncated, not rounded.
    std::string figure = decimalDigits(hundredths);
    figure.insert(figure.size() - 2, 1, decimalSeparator);
    return figure + unit;
}

std::string OsErrorText(std::uint32_t code) {
    // strerrordesc_np gives null for unknown codes, which are then shown in hex, so 0x1234 gives
    // "Unknown system error $1234".
    const char* description = code <= static_cast<std::uint32_t>(INT32_MAX)
                                  ? strerrordesc_np(static_cast<int>(code))
                                  : nullptr;
    if (description == nullptr) {
        return "Unknown system error " + CardToHexFill(code, 1, '0');
    }
    std::string text;
    // Carriage returns become spaces and line feeds are dropped, keeping the text on one line.
    for (const char* p = description; *p; ++p) {
        if (*p == '\r') {
            text += ' ';
        } else if (*p != '\n') {
            text += *p;
        }
    }
    return text;
}
