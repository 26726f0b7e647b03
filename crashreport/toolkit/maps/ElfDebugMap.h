#pragma once

#include <cstdint>
#include <string>

class TMapFile;

// Fills the map from an ELF file: its function symbols (the full table, else the dynamic one)
// and its DWARF line tables, from the build-id debug file when one is installed. Units are the
// source files that the line tables name. Addresses go in relative to the code segment; a map
// that knows its image's build id refuses a file with another one.
bool ReadElfDebugMap(TMapFile& map, const std::string& path);

// The first 8 bytes of the file's GNU build id, 0 when it has none.
std::uint64_t ElfFileBuildId(const std::string& path);

// A demangled C++ name without its parameter list, return type and clone suffix, at most 255
// bytes, its blanks kept ("(anonymous namespace)::f"): the form that maps store.
std::string MapPublicName(const std::string& symbol);
