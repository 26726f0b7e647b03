#pragma once

#include <optional>
#include <string>
#include <string_view>

class TMapFile;

// The JCL binary debug format: a header ("JDBG", version, offsets of the unit, source, symbol
// and line tables and of the name words), tables of variable-length numbers, names in the
// format's own encodings. Units, symbols and lines go in relative to the code start.
bool ReadJdbgMap(TMapFile& map, std::string_view data);
bool ReadJdbgFile(TMapFile& map, const std::string& path);

// One stored name: first byte 1, bytes XORed with AA (AA itself kept); else 6-bit packed
// characters, four to three bytes, after a first byte 2 with a leading "@". Nothing when the
// name runs past the data.
std::optional<std::string> DecodeJdbgName(std::string_view stored);
