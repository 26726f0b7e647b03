/*
 * Reads JDBG data into a TMapFile. readHeader takes the table offsets, and JdbgTables decodes the
 * unit, symbol and line tables into plain vectors. ReadJdbgMap then turns the units into code
 * segments, compacts them, and adds publics and lines. Every table is a run of variable-length
 * numbers in which each record holds differences to the one before. Names are looked up in the
 * words area through DecodeJdbgName. A table or name read that runs past the data fails the whole
 * map.
 */
#include "crashreport/toolkit/maps/JdbgReader.h"

#include "crashreport/toolkit/files/ByteOrder.h"
#include "crashreport/toolkit/maps/MapFile.h"
#include "crashreport/toolkit/files/MappedFile.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr std::string_view kSignature{"JDBG"};
// Decoded names stop at this many characters.
constexpr std::size_t kMaxNameLength = 255;
// The value that ends every table.
constexpr std::uint32_t kEndOfTable = 0x7FFFFFFF;

// Signature, version byte, the offsets of units, source names, symbols, line numbers, words
// and module name, the checksum and its valid flag.
struct JdbgHeader {
    // Only the offsets this reader uses are kept; each counts from the start of the data.
    std::uint32_t units = 0;
    std::uint32_t symbols = 0;
    std::uint32_t lines = 0;
    std::uint32_t words = 0;
};
// 34 bytes: signature, version byte, seven 32-bit fields and the flag byte.
constexpr std::size_t kHeaderSize = 4 + 1 + 7 * 4 + 1;

// Codes 1 to 10 give "0" to "9", 11 to 36 give "A" to "Z", 37 to 62 give "a" to "z", and anything
// else gives "_". Code 0 never arrives here because it ends the name.
char packedCharacter(unsigned code) {
    if (code <= 10) {
        return static_cast<char>('0' + code - 1);
    }
    if (code <= 36) {
        return static_cast<char>('A' + code - 11);
    }
    if (code <= 62) {
        return static_cast<char>('a' + code - 37);
    }
    return '_';
}

// Seven bits a byte, lowest first, the top bit set on every byte but the last.
class ValueReader {
public:
    ValueReader(std::string_view data, std::size_t position) : data_(data), position_(position) {}

    // Bytes 0x85 0x01 give 5 + (1 << 7) = 133. At most five bytes are read; a sixth continuation
    // byte or the end of the data yields nothing.
    std::optional<std::uint32_t> next() {
        std::uint32_t value = 0;
        for (unsigned shift = 0; shift < 35; shift += 7) {
            if (position_ >= data_.size()) {
                return std::nullopt;
            }
            const auto byte = static_cast<unsigned char>(data_[position_++]);
            value += std::uint32_t{byte & 0x7Fu} << shift;
            if ((byte & 0x80) == 0) {
                return value;
            }
        }
        return std::nullopt;
    }

private:
    std::string_view data_;
    std::size_t position_;
};

// A unit's start offset and name; its length is only known once all units are sorted.
struct Unit {
    std::uint32_t start = 0;
    std::string name;
};

struct Symbol {
    std::uint32_t address = 0;
    std::string name;
};

// read() fills the vectors in the order units, symbols, lines and stops at the first table that
// fails, leaving the later ones empty.
class JdbgTables {
public:
    JdbgTables(std::string_view data, const JdbgHeader& header) : data_(data), header_(header) {}

    // Each table: records of differences to the previous record, up to the end value.
    bool read() {
        return readTable(header_.units, 1,
                         [this](const std::uint32_t* v) { return addUnit(v[0], v[1]); }) &&
               readTable(header_.symbols, 2,
                         [this](const std::uint32_t* v) { return addSymbol(v[0], v[1], v[2]); }) &&
               readTable(header_.lines, 1, [this](const std::uint32_t* v) {
                   // In the lines table the first value is the address and the second the line
                   // number, which TMfLine takes in the other order.
                   lines.push_back({static_cast<std::int32_t>(v[1]), v[0]});
                   return true;
               });
    }

    std::vector<Unit> units;
    std::vector<Symbol> symbols;
    std::vector<TMfLine> lines;

private:
    // values carries over from record to record, so each field is a running sum: records (0x10, 5)
    // and (0x4, 2) give (0x10, 5) and (0x14, 7). An offset outside the data, a cut-off number or a
    // failing add returns false.
    template <typename Add> bool readTable(std::uint32_t offset, std::size_t fields, Add add) {
        if (offset >= data_.size()) {
            return false;
        }
        ValueReader in(data_, offset);
        std::uint32_t values[3] = {};
        for (;;) {
            const auto address = in.next();
            if (!address) {
                return false;
            }
            if (*address == kEndOfTable) {
                return true;
            }
            values[0] += *address;
            for (std::size_t i = 1; i <= fields; ++i) {
                const auto delta = in.next();
                if (!delta) {
                    return false;
                }
                values[i] += *delta;
            }
            if (!add(values)) {
                return false;
            }
        }
    }

    // Word offsets count from 1; 0 is no name.
    std::optional<std::string> word(std::uint32_t offset) const {
        if (offset == 0) {
            return std::string();
        }
        // Offset 1 is the first byte of the words area. Widening to size_t keeps the sum from
        // wrapping in 32 bits.
        const std::size_t at = std::size_t{header_.words} + offset - 1;
        if (at >= data_.size()) {
            return std::nullopt;
        }
        return DecodeJdbgName(data_.substr(at));
    }

    // A name that can't be decoded fails the whole unit table, not just this unit.
    bool addUnit(std::uint32_t start, std::uint32_t nameOffset) {
        const auto name = word(nameOffset);
        if (name) {
            units.push_back({start, *name});
        }
        return name.has_value();
    }

    bool addSymbol(std::uint32_t address, std::uint32_t first, std::uint32_t second) {
        const auto qualifier = word(first);
        const auto name = word(second);
        if (!qualifier || !name) {
            return false;
        }
        // A name without its first word is no name.
        std::string text =
            name->empty() || qualifier->empty() ? *qualifier : *qualifier + "." + *name;
        // Words "Unit" and "Proc" give "Unit.Proc"; addPublic later strips a leading name that
        // matches the covering segment.
        symbols.push_back({address, std::move(text)});
        return true;
    }

    std::string_view data_;
    JdbgHeader header_;
};

// Requires the full header and the signature. The four used fields are little-endian at byte 5 + 4
// × index, and index 1 is skipped. Only the words offset is checked here; each table's offset is
// checked when that table is read.
bool readHeader(std::string_view data, JdbgHeader& header) {
    if (data.size() < kHeaderSize || !data.starts_with(kSignature)) {
        return false;
    }
    const auto field = [&](std::size_t index) {
        return loadLittle32(reinterpret_cast<const unsigned char*>(data.data()) + 5 + 4 * index);
    };
    header.units = field(0);
    header.symbols = field(2);
    header.lines = field(3);
    header.words = field(4);
    return header.words < data.size();
}

// A unit reaches to the next one; the last one to the end of the code, or past the last
// address that the file names when the code's size is unknown.
std::uint32_t unitEnd(const TMapFile& map, const JdbgTables& tables) {
    // Starts from the code size when the map knows its bounds, then takes one past the highest
    // symbol or line address if that is larger, capped at 32 bits.
    std::uint64_t end = map.codeEnd() > map.codeStart() ? map.codeEnd() - map.codeStart() : 0;
    for (const Symbol& s : tables.symbols) {
        end = std::max<std::uint64_t>(end, std::uint64_t{s.address} + 1);
    }
    for (const TMfLine& l : tables.lines) {
        end = std::max<std::uint64_t>(end, std::uint64_t{l.address} + 1);
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(end, UINT32_MAX));
}

} // namespace

std::optional<std::string> DecodeJdbgName(std::string_view stored) {
    if (stored.empty()) {
        return std::nullopt;
    }
    std::string name;
    // In this mode byte 0 or reaching 255 characters ends the name, and running out of data before
    // either gives nothing.
    if (stored[0] == 1) {
        for (std::size_t i = 1;; ++i) {
            if (i >= stored.size()) {
                return std::nullopt;
            }
            const auto c = static_cast<unsigned char>(stored[i]);
            if (c == 0 || name.size() == kMaxNameLength) {
                return name;
            }
            name += static_cast<char>(c == 0xAA ? c : c ^ 0xAA);
        }
    }
    // The "@" counts toward the 255-character limit.
    if (stored[0] == 2) {
        name = "@";
        stored.remove_prefix(1);
    }
    // Code k sits at bit 6k and may straddle two bytes: for k = 1, bits 6 to 11 come from byte 0's
    // top two bits and byte 1's low four. Code 0 or 255 characters ends the name; needing a byte
    // past the data gives nothing.
    for (std::size_t k = 0; name.size() < kMaxNameLength; ++k) {
        const std::size_t bit = 6 * k;
        const std::size_t last = (bit + 5) / 8;
        if (last >= stored.size()) {
            return std::nullopt;
        }
        const unsigned pair = static_cast<unsigned char>(stored[bit / 8]) |
                              unsigned{static_cast<unsigned char>(stored[last])} << 8;
        const unsigned code = (pair >> (bit % 8)) & 0x3F;
        if (code == 0) {
            break;
        }
        name += packedCharacter(code);
    }
    return name;
}

bool ReadJdbgMap(TMapFile& map, std::string_view data) {
    JdbgHeader header;
    if (!readHeader(data, header)) {
        return false;
    }
    JdbgTables tables(data, header);
    if (!tables.read()) {
        return false;
    }
    // Stable, so units with equal starts keep their file order. Such a unit gets length 0 below,
    // and compactSegments then drops it in favour of the next.
    std::stable_sort(tables.units.begin(), tables.units.end(),
                     [](const Unit& a, const Unit& b) { return a.start < b.start; });
    const std::uint32_t end = unitEnd(map, tables);
    for (std::size_t i = 0; i < tables.units.size(); ++i) {
        const std::uint32_t start = tables.units[i].start;
        const std::uint32_t next = i + 1 < tables.units.size() ? tables.units[i + 1].start : end;
        // merge is false, so each unit stays its own segment until compactSegments; relative is
        // true, so the code start is added.
        map.addSegment(true, true, start, next > start ? next - start : 0,
                       std::move(tables.units[i].name), false, false);
    }
    map.sortSegments();
    // Without gap mode every unit is stretched to reach the next, and neighbours with the same
    // name fold into one.
    map.compactSegments(false);
    for (Symbol& s : tables.symbols) {
        // Publics come after compaction because addPublic looks up the covering segment to strip
        // the unit name.
        map.addPublic(true, std::move(s.name), s.address);
    }
    for (const TMfLine& l : tables.lines) {
        // Line addresses are offsets as well and get the code start added here.
        map.addLine(l.line, map.codeStart() + l.address, false);
    }
    return true;
}

bool ReadJdbgFile(TMapFile& map, const std::string& path) {
    // Decoded names are copied into strings, so the map keeps nothing that points into the mapping
    // once it is released.
    const MappedFile file(path);
    return ReadJdbgMap(map, file.bytes());
}
