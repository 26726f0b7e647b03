#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TMapFile;

// Reads a byte string front to back; every read past the end fails and reads nothing.
class TMiniStream {
public:
    explicit TMiniStream(std::string_view data) : data_(data) {}

    bool read(void* buffer, std::size_t count);
    std::optional<std::uint32_t> readUInt32();
    std::optional<std::uint8_t> readByte();
    // One signed byte; -128 means a 32-bit little-endian value follows.
    std::optional<std::int32_t> readCompact();
    std::optional<std::string> readShortString();
    std::size_t remaining() const { return data_.size() - position_; }

private:
    std::string_view data_;
    std::size_t position_ = 0;
};

// The linker-map text; false only when it is empty (a readable map ends the search).
bool ReadMapText(TMapFile& map, std::string_view text);
bool ReadMapTextFile(TMapFile& map, const std::string& path);

// The binary map container: magic, payload length, version (2 or 3); version 3 adds two
// identity words (the first 8 bytes of the image's build id) and flags (bit 0: a minimal map
// kept in the companion file). Then the enciphered, compressed tables.
inline constexpr std::string_view kMapContainerMagic{"TQELMAP\x1a", 8};
inline constexpr std::uint32_t kMapFlagMinimal = 1;

struct TMapContainerHeader {
    std::uint32_t payloadLength = 0;
    std::uint32_t version = 0;
    std::uint32_t id1 = 0;
    std::uint32_t id2 = 0;
    std::uint32_t flags = 0;
    std::size_t payloadOffset = 0;
};

// False for a short container, another version, or a payload that does not fit.
bool ParseMapContainerHeader(std::string_view container, TMapContainerHeader& header);
// "$xxxxxxxx, $xxxxxxxx, $xxxxxxxx" of the total length and the two identity words.
std::string MapContainerIdText(std::size_t totalLength, std::uint32_t id1, std::uint32_t id2);
// The cipher key of a container of this length: obfuscation only, it is in every copy.
std::string MapContainerKey(std::size_t totalLength);
// Reads the tables of a whole container into the map; a map with a minimal id or a build id
// accepts only a container that carries the same identity.
// Bit 0 of the flags gives generated names ("segment%N", "public%N") in place of stored ones.
bool ReadBinaryMap(TMapFile& map, std::string_view container);
bool ReadBinaryMapFile(TMapFile& map, const std::string& path);

// The section that holds the program's own map, added after linking.
inline constexpr char kMapSectionType[] = "QEL";
inline constexpr char kMapSectionName[] = "EXCEPT";
