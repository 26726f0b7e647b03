#pragma once

#include <cstdint>
#include <string>

class TMapFile;

// The container's tables: segments, publics (first address whole, then compact deltas),
// lines (first pair whole, then compact deltas) and the entry point; addresses relative to the
// map's code start. Names longer than 255 bytes are cut.
std::string EncodeMapTables(const TMapFile& map);
// Magic, header and the compressed, enciphered tables.
std::string WrapMapContainer(const std::string& tables, std::uint32_t version, std::uint32_t id1,
                             std::uint32_t id2, std::uint32_t flags);
// The linker-map text of the map (segment 1 code, segment 2 data), lines ending in CR LF;
// public names without their blanks, which the text cannot hold.
std::string WriteMapText(const TMapFile& map);
