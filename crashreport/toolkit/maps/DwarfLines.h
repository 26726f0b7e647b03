#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

typedef struct Elf Elf;

// One row of a DWARF line table: the file is an index into its unit's file names.
struct TDwarfLineRow {
    std::uint64_t address = 0;
    std::int32_t line = 0;
    std::uint32_t file = 0;
    bool endSequence = false;
};

// The line table of one compilation unit: its rows in the order the line program makes them,
// and its files by the index the rows use, each as its name without folders.
struct TDwarfLineUnit {
    std::vector<std::string> files;
    std::vector<TDwarfLineRow> rows;
};

// Runs the line programs of an ELF file's .debug_line section (DWARF 2 to 5), one unit at a
// time. Only that section and the string sections its file names use are read, and
// decompressed when they are stored compressed. False when the file has no line table or it
// cannot be read; a unit whose header is damaged ends the reading.
bool ReadDwarfLineUnits(Elf* elf, const std::function<void(const TDwarfLineUnit&)>& visit);

// The same on the bytes of the sections (tests and callers that hold them already).
struct TDwarfLineSections {
    std::string_view line;
    std::string_view lineStr; // .debug_line_str
    std::string_view str;     // .debug_str
};
bool ReadDwarfLineUnits(const TDwarfLineSections& sections,
                        const std::function<void(const TDwarfLineUnit&)>& visit);
