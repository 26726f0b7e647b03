#pragma once

#include <cstddef>
#include <string>

// Text of fixed 8-bit fields (layer names, ids, paths): written as UTF-8 and cut at a
// character boundary to fit; read as UTF-8 when the bytes are valid UTF-8, else as
// Windows-1252, the encoding of files made by older copies.
std::string cutToBytes(const std::string& utf8, std::size_t maxBytes);
// The first `maxChars` characters of valid UTF-8.
std::string cutToChars(const std::string& utf8, std::size_t maxChars);
std::string decodeFieldText(const std::string& bytes);
bool isValidUtf8(const std::string& bytes);
