#pragma once

#include <cstdint>
#include <string>

// Numbers as text for the crash reporter's column output. Hexadecimal is "$" and lower-case
// digits. A positive width pads on the left, a negative one on the right; nothing is shortened.
// Padding on the left with a digit keeps a leading "-" in front of the fill ("-0042").
std::string PadText(const std::string& text, int width, char fill);
std::string IntToStrFill(std::int32_t value, int width, char fill);
std::string CardToStrFill(std::uint32_t value, int width, char fill);
std::string Int64ToStrFill(int width, char fill, std::int64_t value);
// With a width >= 0 and a fill that is not a hexadecimal digit, the fill goes before the "$"
// ("      $1f"); otherwise the digits are padded and the "$" comes first ("$0000001f").
std::string IntToHexFill(std::int32_t value, int width, char fill);
std::string CardToHexFill(std::uint32_t value, int width, char fill);
std::string Int64ToHexFill(std::int64_t value, int width, char fill);
// count characters as a decimal or hexadecimal number with an optional leading "-", wrapping in
// 32 bits; characters that are not digits count as 0. 0 for a missing pointer or count < 1.
std::int32_t ParseNumberChars(bool hexadecimal, const char* chars, int count);

// The user locale's decimal separator, read once per process; "," when it has no one-byte form.
char DecimalSeparatorChar();
// "1023 Bytes", else two truncated decimals and " KB", " MB" or " GB"; the sign is dropped.
std::string SizeToText(std::int64_t size);
std::string SizeToText(std::int64_t size, char decimalSeparator);
// The system's text for an errno value on one line, or a fixed text and the "$" code.
std::string OsErrorText(std::uint32_t code);
