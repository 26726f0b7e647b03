/*
 * Reads a module's debug map into a TMapFile from one of two sources. The first is linker-map
 * text, parsed line by line by a small mode machine that switches on section headings. The second
 * is a binary container: its header is checked, its payload is deciphered and uncompressed, and
 * its tables are decoded through TMiniStream. Both paths fill the map only through its add and set
 * operations. Lines and entry points are made absolute with map.codeStart(), so the code bounds
 * must be set before reading. The binary path decodes every table into a local MapTables first and
 * adds nothing when any table is damaged.
 */
#include "crashreport/toolkit/maps/MapReaders.h"

#include "crashreport/toolkit/files/ByteOrder.h"
#include "crashreport/toolkit/maps/MapFile.h"
#include "crashreport/toolkit/files/QelCrypt.h"
#include "crashreport/toolkit/files/QelZip.h"
#include "crashreport/toolkit/text/StringToolkit.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

// A failed read leaves the position where it was, so a caller that stops at the first failure
// still knows how much was left.
bool TMiniStream::read(void* buffer, std::size_t count) {
    if (count > remaining()) {
        return false;
    }
    std::memcpy(buffer, data_.data() + position_, count);
    position_ += count;
    return true;
}

std::optional<std::uint32_t> TMiniStream::readUInt32() {
    unsigned char bytes[4];
    if (!read(bytes, sizeof bytes)) {
        return std::nullopt;
    }
    // Byte order comes from loadLittle32, so bytes 01 00 00 00 give 1.
    return loadLittle32(bytes);
}

std::optional<std::uint8_t> TMiniStream::readByte() {
    std::uint8_t byte = 0;
    return read(&byte, 1) ? std::optional<std::uint8_t>(byte) : std::nullopt;
}

std::optional<std::int32_t> TMiniStream::readCompact() {
    const auto first = readByte();
    if (!first) {
        return std::nullopt;
    }
    // 0x05 gives 5 and 0xFE gives -2. 0x80, which would be -128, is the escape: 80 00 01 00 00
    // gives 256.
    if (*first != 0x80) {
        return static_cast<std::int8_t>(*first);
    }
    const auto wide = readUInt32();
    return wide ? std::optional<std::int32_t>(static_cast<std::int32_t>(*wide)) : std::nullopt;
}

std::optional<std::string> TMiniStream::readShortString() {
    const auto length = readByte();
    // The string is sized with value_or(0) before the length is checked, so an absent length byte
    // never dereferences the empty optional.
    std::string text(length.value_or(0), '\0');
    if (!length || !read(text.data(), text.size())) {
        return std::nullopt;
    }
    return text;
}

namespace {

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // An unreadable file gives an empty string, which both file readers treat as failure.
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

bool parseHex(std::string_view text, std::uint32_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // The whole field must be hex digits, so "00A0" gives 160 while "0A0 " fails on its trailing
    // blank.
    return error == std::errc() && end == text.data() + text.size();
}

// "SSSS:OOOOOOOO" at the start of the field.
bool parseAddressField(std::string_view field, std::uint32_t& segment, std::uint32_t& offset) {
    // "0001:00401000" gives segment 1 and offset 0x401000; the size check keeps both substrings
    // inside the field.
    return field.size() >= 13 && field[4] == ':' && parseHex(field.substr(0, 4), segment) &&
           parseHex(field.substr(5, 8), offset);
}

bool charAt(std::string_view line, std::size_t index, char c) {
    return index < line.size() && line[index] == c;
}

// The columns of a linker map after its leading blanks: "SSSS:OOOOOOOO LLLLLLLLH".
class MapTextReader {
public:
    explicit MapTextReader(TMapFile& map) : map_(map) {}

    // Headings are tested before the mode dispatch, so a heading met inside a table ends that
    // table.
    void readLine(std::string_view line) {
        if (line.find("Start         Length     Name                   Class") !=
            std::string_view::npos) {
            mode_ = Mode::SegmentTable;
        } else if (line.find("Detailed map of segments") != std::string_view::npos) {
            mode_ = Mode::Detailed;
        } else if (line.find("Publics by Value") != std::string_view::npos) {
            mode_ = Mode::Publics;
        } else if (line.starts_with("Line numbers for ")) {
            mode_ = Mode::Lines;
            linesSeen_ = false;
        } else if (line.starts_with("Program entry point at ")) {
            readEntryPoint(line);
            mode_ = Mode::None;
        } else if (line.empty()) {
            // The blank line under a line-number head opens its table; the next one ends it.
            if (mode_ == Mode::SegmentTable || linesSeen_) {
                mode_ = Mode::None;
                linesSeen_ = false;
            }
        } else if (mode_ == Mode::SegmentTable) {
            readSegmentTableLine(line);
        } else if (mode_ == Mode::Detailed) {
            readDetailedLine(line);
        } else if (mode_ == Mode::Publics) {
            readPublicLine(line);
        } else if (mode_ == Mode::Lines) {
            readLineGroups(line);
            linesSeen_ = true;
        }
    }

private:
    enum class Mode { None, SegmentTable, Detailed, Publics, Lines };

    void readSegmentTableLine(std::string_view line) {
        std::uint32_t value = 0;
        if (line.find(".text") != std::string_view::npos && charAt(line, 4, ':') &&
            charAt(line, 13, ' ') && charAt(line, 22, 'H') && parseHex(line.substr(14, 8), value)) {
            // The length of the ".text" row is rounded up to 4096: 0x1234 becomes 0x2000.
            codeOffset_ = (std::uintptr_t{value} + 4095) / 4096 * 4096;
        }
        if (line.find(".data") != std::string_view::npos && parseHex(line.substr(0, 4), value)) {
            // The segment number of the ".data" row, kept only when it is 2 to 9, is the first
            // data segment; every lower number counts as code.
            dataNumber_ = value >= 2 && value <= 9 ? value : 2;
        }
    }

    std::uintptr_t codeAddress(std::uint32_t segment, std::uint32_t offset) const {
        // With codeOffset_ 0x2000 and dataNumber_ 3, 0002:00000010 gives 0x2010 and 0001:00000010
        // stays 0x10.
        return offset + (segment >= 2 && segment < dataNumber_ ? codeOffset_ : 0);
    }

    void readDetailedLine(std::string_view line) {
        std::uint32_t segment = 0, offset = 0, length = 0;
        // A row must be longer than 72 characters, have its length at columns 14 to 21 and "C=" at
        // column 23, and lie in segment 1 up to the data segment.
        if (line.size() <= 72 || !charAt(line, 13, ' ') || !charAt(line, 22, ' ') ||
            line.substr(23, 2) != "C=" || !parseAddressField(line, segment, offset) ||
            !parseHex(line.substr(14, 8), length) || segment < 1 || segment > dataNumber_) {
            return;
        }
        // This drops the last blank-separated column, trims blanks, and keeps what follows the
        // last '=' or blank: "... M=SysInit ACBP=A9" gives "SysInit".
        std::string_view rest = line.substr(0, line.find_last_of(' '));
        rest = rest.substr(0, rest.find_last_not_of(' ') + 1);
        const std::string_view name = rest.substr(rest.find_last_of("= ") + 1);
        const bool code = segment < dataNumber_;
        map_.addSegment(code, true, code ? codeAddress(segment, offset) : offset, length,
                        std::string(name), false, false);
    }

    void readPublicLine(std::string_view line) {
        std::uint32_t segment = 0, offset = 0;
        if (line.size() < 14 || !parseAddressField(line, segment, offset)) {
            return;
        }
        // The name is the last blank-separated column. "Foo(int)" becomes "Foo", while
        // "operator()" has only two characters from its '(' and stays whole.
        std::string name(line.substr(line.find_last_of(' ') + 1));
        // A trailing argument note; "operator()" keeps its empty pair.
        const std::size_t open = name.rfind('(');
        if (name.ends_with(')') && open != std::string::npos && name.size() - open > 2) {
            name.erase(open);
        }
        const bool code = segment < dataNumber_;
        const std::uintptr_t relative =
            code && dataNumber_ > 2 ? codeAddress(segment, offset) : offset;
        // Only segments already read by this point can match, since the public's unit is found
        // through the map's own segments.
        const TMfSegment unit =
            map_.FindSegment(code, relative + (code ? map_.codeStart() : map_.dataStart()));
        // The unit prefix is compared case-folded, so in unit "SysUtils" the name
        // "sysutils.Format" becomes "Format".
        if (unit.inUse && name.size() > unit.name.size() && name[unit.name.size()] == '.' &&
            SameTextFolded(name.substr(0, unit.name.size()), unit.name)) {
            name.erase(0, unit.name.size() + 1);
        }
        map_.addPublic(code, std::move(name), relative);
    }

    void readLineGroups(std::string_view line) {
        std::istringstream groups{std::string(line)};
        std::int32_t number = 0;
        std::string field;
        // One text line holds several pairs: "12 0001:00000010 13 0001:0000001A" adds two lines.
        // Extraction stops at the first pair that fails to read, dropping the rest of the line.
        while (groups >> number >> field) {
            std::uint32_t segment = 0, offset = 0;
            // Entries in data segments carry no code and are skipped.
            if (parseAddressField(field, segment, offset) && segment >= 1 &&
                segment < dataNumber_) {
                map_.addLine(number, map_.codeStart() + codeAddress(segment, offset), false);
            }
        }
    }

    void readEntryPoint(std::string_view line) {
        std::uint32_t segment = 0, offset = 0;
        // The field starts right after the 23-character heading. Its segment is ignored and only
        // the offset is made absolute.
        if (line.size() >= 35 && parseAddressField(line.substr(23), segment, offset)) {
            map_.setEntryPoint(map_.codeStart() + offset);
        }
    }

    TMapFile& map_;
    Mode mode_ = Mode::None;
    bool linesSeen_ = false;
    std::uintptr_t codeOffset_ = 0;
    std::uint32_t dataNumber_ = 2;
};

} // namespace

bool ReadMapText(TMapFile& map, std::string_view text) {
    if (text.empty()) {
        return false;
    }
    MapTextReader reader(map);
    // Lines are split on '\n' and lose a trailing '\r' and their leading blanks, so a line of
    // blanks reaches readLine empty and can end a table.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        const std::size_t first = line.find_first_not_of(' ');
        reader.readLine(first == std::string_view::npos ? std::string_view() : line.substr(first));
    }
    // Any non-empty text counts as read, even when no record in it was recognised.
    return true;
}

bool ReadMapTextFile(TMapFile& map, const std::string& path) {
    return ReadMapText(map, readWholeFile(path));
}

bool ParseMapContainerHeader(std::string_view container, TMapContainerHeader& header) {
    constexpr std::size_t L = kMapContainerMagic.size();
    // The size must exceed the magic plus two words, so both words at L and L+4 lie inside the
    // container.
    if (container.size() <= L + 8 || !container.starts_with(kMapContainerMagic)) {
        return false;
    }
    const auto word = [&](std::size_t at) {
        return loadLittle32(reinterpret_cast<const unsigned char*>(container.data() + at));
    };
    header.payloadLength = word(L);
    header.version = word(L + 4);
    if (header.version == 2) {
        // With the 8-byte magic, the payload starts at 16 for version 2 and at 28 for version 3.
        header.payloadOffset = L + 8;
    } else if (header.version == 3 && container.size() >= L + 20) {
        header.id1 = word(L + 8);
        header.id2 = word(L + 12);
        header.flags = word(L + 16);
        header.payloadOffset = L + 20;
    } else {
        return false;
    }
    // The subtraction cannot wrap, because each accepted version has already checked that
    // payloadOffset lies inside the container.
    return header.payloadLength <= container.size() - header.payloadOffset;
}

std::string MapContainerIdText(std::size_t totalLength, std::uint32_t id1, std::uint32_t id2) {
    char text[40];
    // Length 4096 with id words 1 and 2 gives "$00001000, $00000001, $00000002". The length is cut
    // to 32 bits, and the 31 characters fit the buffer.
    std::snprintf(text, sizeof text, "$%08x, $%08x, $%08x", static_cast<std::uint32_t>(totalLength),
                  id1, id2);
    return text;
}

std::string MapContainerKey(std::size_t totalLength) {
    // The key depends only on the container's total length, so a container read with any other
    // length will not decipher.
    return "TamberlyDebugMap" + std::to_string(totalLength);
}

namespace {

// Decoded tables wait here until all three have been read whole.
struct MapTables {
    std::vector<TMfSegment> segments;
    std::vector<TMfPublic> publics;
    std::vector<TMfLine> lines;
    std::optional<std::uint32_t> entryPoint;
};

// A count that more records than the bytes left could hold is damage, not a table.
std::optional<std::uint32_t> readCount(TMiniStream& in, std::size_t smallestRecord) {
    const auto count = in.readUInt32();
    // With 100 bytes left and 10-byte records, at most 10 are accepted. This also keeps reserve
    // from asking for a huge block.
    if (!count || *count > in.remaining() / smallestRecord) {
        return std::nullopt;
    }
    return count;
}

// The first value of a table whole, every further one as a compact difference.
std::optional<std::uint32_t> readStep(TMiniStream& in, bool first, std::uint32_t previous) {
    if (first) {
        return in.readUInt32();
    }
    const auto delta = in.readCompact();
    // Differences wrap modulo 2^32: previous 0x1000 with delta -16 gives 0xFF0.
    return delta ? std::optional<std::uint32_t>(previous + static_cast<std::uint32_t>(*delta))
                 : std::nullopt;
}

bool readSegments(TMiniStream& in, bool minimal, MapTables& tables) {
    // A record is start and length (8 bytes), a name of at least one length byte, and the hasLines
    // byte, so 10 bytes, or 9 when names are generated.
    const auto count = readCount(in, minimal ? 9 : 10);
    tables.segments.reserve(count.value_or(0));
    // A missing count skips the loop and returns false below.
    for (std::uint32_t i = 0; count && i < *count; ++i) {
        const auto start = in.readUInt32();
        const auto length = in.readUInt32();
        const auto name = minimal ? std::optional<std::string>("segment%" + std::to_string(i))
                                  : in.readShortString();
        const auto hasLines = in.readByte();
        if (!start || !length || !name || !hasLines) {
            return false;
        }
        tables.segments.push_back({true, true, *start, *length, *name, *hasLines != 0});
    }
    return count.has_value();
}

bool readPublics(TMiniStream& in, bool minimal, MapTables& tables) {
    // A public takes at least one name byte and one compact byte, so 2 bytes, or 1 without a
    // stored name.
    const auto count = readCount(in, minimal ? 1 : 2);
    tables.publics.reserve(count.value_or(0));
    std::uint32_t address = 0;
    for (std::uint32_t i = 0; count && i < *count; ++i) {
        const auto name = minimal ? std::optional<std::string>("public%" + std::to_string(i))
                                  : in.readShortString();
        if (!name) {
            return false;
        }
        const auto next = readStep(in, i == 0, address);
        if (!next) {
            return false;
        }
        address = *next;
        tables.publics.push_back({true, true, *name, address});
    }
    return count.has_value();
}

bool readLines(TMiniStream& in, MapTables& tables) {
    const auto count = readCount(in, 2);
    tables.lines.reserve(count.value_or(0));
    std::uint32_t line = 0, address = 0;
    for (std::uint32_t i = 0; count && i < *count; ++i) {
        // Line and address are coded separately: after (10, 0x100), bytes 02 08 give (12, 0x108).
        const auto nextLine = readStep(in, i == 0, line);
        const auto nextAddress = readStep(in, i == 0, address);
        if (!nextLine || !nextAddress) {
            return false;
        }
        line = *nextLine;
        address = *nextAddress;
        tables.lines.push_back({static_cast<std::int32_t>(line), address});
    }
    return count.has_value();
}

bool readTables(std::string_view payload, bool minimal, MapTables& tables) {
    TMiniStream in(payload);
    // Tables come in a fixed order. Exactly four leftover bytes are the entry point; any other
    // leftover is ignored.
    if (!readSegments(in, minimal, tables) || !readPublics(in, minimal, tables) ||
        !readLines(in, tables)) {
        return false;
    }
    if (in.remaining() == 4) {
        tables.entryPoint = in.readUInt32();
    }
    return true;
}

} // namespace

bool ReadBinaryMap(TMapFile& map, std::string_view container) {
    TMapContainerHeader header;
    if (!ParseMapContainerHeader(container, header)) {
        return false;
    }
    // A map with a minimal id accepts only a container whose id text, computed from its own length
    // and words, is the same.
    if (!map.minimalId().empty() &&
        MapContainerIdText(container.size(), header.id1, header.id2) != map.minimalId()) {
        return false;
    }
    // A container of another build describes other code.
    const std::uint64_t id = std::uint64_t{header.id1} << 32 | header.id2;
    if (map.buildId() != 0 && id != 0 && id != map.buildId()) {
        return false;
    }
    std::string payload(container.substr(header.payloadOffset, header.payloadLength));
    DecryptString(payload, MapContainerKey(container.size()));
    // An empty result means the payload did not decipher or uncompress, and it fails below.
    const std::string tablesText = UncompressString(payload);
    MapTables tables;
    if (tablesText.empty() || !readTables(tablesText, header.flags & kMapFlagMinimal, tables)) {
        return false;
    }
    map.reserveTables(tables.segments.size(), tables.publics.size(), tables.lines.size());
    for (TMfSegment& s : tables.segments) {
        // Every segment and public is code, and their addresses stay relative. Lines and the entry
        // point are made absolute here with codeStart().
        map.addSegment(true, true, s.start, s.length, std::move(s.name), false, false, s.hasLines);
    }
    for (TMfPublic& p : tables.publics) {
        map.addPublic(true, std::move(p.name), p.address);
    }
    for (const TMfLine& l : tables.lines) {
        map.addLine(l.line, map.codeStart() + l.address, false);
    }
    if (tables.entryPoint) {
        map.setEntryPoint(map.codeStart() + *tables.entryPoint);
    }
    return true;
}

bool ReadBinaryMapFile(TMapFile& map, const std::string& path) {
    const std::string container = readWholeFile(path);
    // An empty or unreadable file fails before the header is parsed.
    return !container.empty() && ReadBinaryMap(map, container);
}
