#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TMapFile;

// How the module's sections number the records of TD32 data: with one code section, 1 is code
// and 2 data; with two, 2 is the second code section, codeOffset bytes after the first, and 3
// data.
struct TTdsSegments {
    int count = 2;
    std::uintptr_t codeOffset = 0;
};

// TD32 data ("FB09" or "FB0A", the directory offset, subsections): names (0x130), modules
// (0x120) as units, source modules (0x127) as lines, procedures of the global symbols (0x129),
// else of the aligned symbols (0x125), as publics.
bool ReadTd32Data(TMapFile& map, std::string_view data, TTdsSegments segments);

// The TD32 data that a PE image's debug directory points to; empty when it has none.
std::string_view PeImageTd32Data(std::string_view image);

// The module's ".tds" file (or the TD32 data of the PE image by that name). Not read when the
// module's ".map" was written on a later day: the map is then the newer description.
bool ReadTdsFile(TMapFile& map, const std::string& moduleFileName, TTdsSegments segments);
