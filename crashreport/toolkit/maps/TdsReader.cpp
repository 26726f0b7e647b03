/*
 * Loads TD32 debug data into a TMapFile. ReadTdsFile picks the module's .tds file. PeImageTd32Data
 * finds TD32 bytes through a PE image's debug directory. ReadTd32Data checks the signature and
 * hands every subsection that readDirectories collects to Td32Reader. All reads go through Fields,
 * which yields nothing for a field lying outside its bytes. Td32Reader works in a fixed order:
 * names first, because modules and procedures refer to them by index, then modules as segments,
 * source modules as lines, and procedure symbols as publics, with segment numbers mapped through
 * the caller's TTdsSegments.
 */
#include "crashreport/toolkit/maps/TdsReader.h"

#include "crashreport/toolkit/maps/MapFile.h"
#include "crashreport/toolkit/files/MappedFile.h"

#include <algorithm>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <vector>

namespace {

// Subsection types as stored in the first 16-bit field of each directory entry; read() dispatches
// on them.
enum Subsection : std::uint16_t {
    kModule = 0x120,
    kAlignedSymbols = 0x125,
    kSourceModule = 0x127,
    kGlobalSymbols = 0x129,
    kNames = 0x130,
};
// Record types in the symbol subsections that become publics; every other record is stepped over
// by its length.
enum SymbolType : std::uint16_t { kLocalProcedure = 0x204, kGlobalProcedure = 0x205 };

// Sizes of the fixed parts that the loops below step over: a directory header before its 12-byte
// entries, a module header before its 12-byte segment records, and the header in front of the
// global symbols.
constexpr std::size_t kDirectoryHeaderSize = 16;
constexpr std::size_t kDirectoryEntrySize = 12;
constexpr std::size_t kModuleHeaderSize = 28;
constexpr std::size_t kSegmentInfoSize = 12;
constexpr std::size_t kGlobalSymbolsHeaderSize = 32;
// Record length and type, then parent, end, next, length, debug start and end, offset,
// segment, type and name index.
constexpr std::size_t kProcedureOffset = 4 + 24;
// The 4 covers the length and type fields, so the name index sits at bytes 40 to 43 of a record,
// and a procedure must reach at least 44 bytes past its start.
constexpr std::size_t kProcedureSegment = 4 + 28;
constexpr std::size_t kProcedureName = 4 + 36;

// Little-endian fields at offsets, each read only when it lies inside the bytes.
class Fields {
public:
    explicit Fields(std::string_view bytes) : bytes_(bytes) {}

    // Compares offset with the size before subtracting, so the subtraction cannot wrap; offset 10
    // with length 4 in 12 bytes fails, since only 2 bytes remain.
    bool holds(std::uint64_t offset, std::uint64_t length) const {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }
    std::optional<std::uint16_t> u16(std::uint64_t offset) const {
        if (!holds(offset, 2)) {
            return std::nullopt;
        }
        return static_cast<std::uint16_t>(byte(offset) | byte(offset + 1) << 8);
    }
    std::optional<std::uint32_t> u32(std::uint64_t offset) const {
        if (!holds(offset, 4)) {
            return std::nullopt;
        }
        return std::uint32_t{byte(offset)} | std::uint32_t{byte(offset + 1)} << 8 |
               std::uint32_t{byte(offset + 2)} << 16 | std::uint32_t{byte(offset + 3)} << 24;
    }
    std::string_view bytes() const { return bytes_; }
    // Callers check holds() first; part() adds no check of its own beyond what substr does.
    std::string_view part(std::uint64_t offset, std::uint64_t length) const {
        return bytes_.substr(offset, length);
    }

private:
    unsigned byte(std::uint64_t offset) const { return static_cast<unsigned char>(bytes_[offset]); }
    std::string_view bytes_;
};

struct DirectoryEntry {
    std::uint16_t type = 0;
    std::string_view bytes;
};

bool hasTd32Signature(std::string_view data) {
    return data.starts_with("FB09") || data.starts_with("FB0A");
}

// Every subsection of every directory. Nothing when an entry points outside the data, or when
// directories or subsections would overlap: stored ones never do, and overlapping ones would
// let a small file be read over and over.
std::optional<std::vector<DirectoryEntry>> readDirectories(const Fields& data) {
    std::vector<DirectoryEntry> entries;
    std::set<std::uint64_t> seen;
    std::uint64_t subsectionBytes = 0;
    // The first directory's offset is the 32-bit value right after the 4-byte signature; each
    // directory links to the next at its offset 8, and 0 ends the chain.
    std::optional<std::uint32_t> next = data.u32(4);
    // The seen set ends the loop when a directory offset comes round again, so a chain pointing
    // back into itself stops instead of repeating.
    while (next && *next != 0 && seen.insert(*next).second) {
        const std::uint64_t directory = *next;
        const auto count = data.u32(directory + 4);
        const auto entrySize = data.u16(directory + 2);
        // Rejects a directory whose entry size is not 12, whose running entry total would exceed
        // the number of 12-byte entries the whole data could hold, or whose entry table runs past
        // the end.
        if (!count || entrySize != kDirectoryEntrySize ||
            entries.size() + *count > data.bytes().size() / kDirectoryEntrySize ||
            !data.holds(directory + kDirectoryHeaderSize,
                        std::uint64_t{*count} * kDirectoryEntrySize)) {
            return std::nullopt;
        }
        for (std::uint64_t i = 0; i < *count; ++i) {
            const std::uint64_t at = directory + kDirectoryHeaderSize + i * kDirectoryEntrySize;
            // holds() above covered the whole entry table, so these values are present.
            const std::uint32_t offset = *data.u32(at + 4);
            const std::uint32_t size = *data.u32(at + 8);
            // The running sum of subsection sizes may not exceed the data size: two entries in a
            // 1000-byte file that each claim the same 800 bytes sum to 1600 and fail.
            subsectionBytes += size;
            if (!data.holds(offset, size) || subsectionBytes > data.bytes().size()) {
                return std::nullopt;
            }
            entries.push_back({*data.u16(at), data.part(offset, size)});
        }
        next = data.u32(directory + 8);
    }
    // Data without a single subsection counts as unreadable.
    if (entries.empty()) {
        return std::nullopt;
    }
    return entries;
}

// Turns subsections into map segments, lines and publics; names_ is filled first and read by the
// later steps, and procedures_ decides whether the aligned symbols are needed.
class Td32Reader {
public:
    Td32Reader(TMapFile& map, TTdsSegments segments) : map_(map), segments_(segments) {}

    bool read(const std::vector<DirectoryEntry>& entries) {
        // Every entry of one type is handled before the next type starts, so all names exist
        // before any module or source module looks one up.
        for (const auto& [type, handler] : {std::pair{kNames, &Td32Reader::readNames},
                                            {kModule, &Td32Reader::readModule},
                                            {kSourceModule, &Td32Reader::readSourceModule}}) {
            for (const DirectoryEntry& e : entries) {
                // Any failing handler ends the read at once, before the map is sorted or finished.
                if (e.type == type && !(this->*handler)(Fields(e.bytes))) {
                    return false;
                }
            }
        }
        map_.sortSegments();
        map_.compactSegments(true);
        for (const Subsection type : {kGlobalSymbols, kAlignedSymbols}) {
            for (const DirectoryEntry& e : entries) {
                if (e.type == type && !readSymbols(Fields(e.bytes), type)) {
                    return false;
                }
            }
            // Aligned symbols are read only when the global symbols gave no procedure in a code
            // segment.
            if (procedures_ > 0) {
                break;
            }
        }
        map_.finishLoading();
        map_.compactSegments(false);
        return true;
    }

private:
    // A count, then per name a length byte, the text and a zero. The length is that of the
    // text modulo 256: a longer text ends at the first zero found 256 bytes further on.
    bool readNames(const Fields& s) {
        const auto count = s.u32(0);
        // Each name takes at least 2 bytes (its length byte and its zero), so a count above half
        // the size cannot be met.
        if (!count || *count > s.bytes().size() / 2) {
            return false;
        }
        std::size_t at = 4;
        for (std::uint32_t i = 0; i < *count; ++i) {
            if (at >= s.bytes().size()) {
                return false;
            }
            // Example: a 300-character name stores 44; end first lands 45 bytes on, finds a text
            // byte, and one step of 256 reaches the zero after the 300 characters.
            std::size_t end = at + 1 + static_cast<unsigned char>(s.bytes()[at]);
            while (end < s.bytes().size() && s.bytes()[end] != '\0') {
                end += 256;
            }
            // A name that runs off the end without a zero fails the whole subsection.
            if (end >= s.bytes().size()) {
                return false;
            }
            names_.emplace_back(s.part(at + 1, end - at - 1));
            at = end + 1;
        }
        return true;
    }

    // Name indexes count from 1.
    std::string name(std::uint32_t index) const {
        // Index 0 or one past the table gives an empty name rather than a failure.
        return index >= 1 && index <= names_.size() ? names_[index - 1] : std::string();
    }

    // With count 2, segment 1 is code and 2 data; with count 3, segments 1 and 2 are code and 3
    // data; 0 and numbers above count are neither.
    bool isCode(std::uint16_t segment) const { return segment >= 1 && segment < segments_.count; }
    bool isData(std::uint16_t segment) const { return segment == segments_.count; }
    std::uintptr_t codeAddress(std::uint16_t segment, std::uint32_t offset) const {
        // Only the second code segment is shifted: with codeOffset 0x5000, segment 2 offset 0x10
        // gives 0x5010, while segment 1 offset 0x10 stays 0x10.
        return offset + (segment == 2 && segments_.count == 3 ? segments_.codeOffset : 0);
    }

    bool readModule(const Fields& s) {
        // Segment count at offset 4 and unit name index at offset 8; after the 28-byte header,
        // each 12-byte record holds segment number, offset and size at 0, 4 and 8.
        const auto segmentCount = s.u16(4);
        const auto nameIndex = s.u32(8);
        if (!segmentCount || !nameIndex ||
            !s.holds(kModuleHeaderSize, std::uint64_t{*segmentCount} * kSegmentInfoSize)) {
            return false;
        }
        const std::string unit = name(*nameIndex);
        for (std::uint32_t i = 0; i < *segmentCount; ++i) {
            const std::uint64_t at = kModuleHeaderSize + i * kSegmentInfoSize;
            const std::uint16_t segment = *s.u16(at);
            const std::uint32_t offset = *s.u32(at + 4);
            const std::uint32_t size = *s.u32(at + 8);
            // Segments that are neither code nor data are dropped without failing the module.
            if (isCode(segment)) {
                map_.addSegment(true, true, codeAddress(segment, offset), size, unit, false, false);
            } else if (isData(segment)) {
                map_.addSegment(false, true, offset, size, unit, false, false);
            }
        }
        return true;
    }

    // Files, each with line tables per segment: a segment number, a pair count, the offsets
    // and then the 16-bit line numbers. Tables are read no more often than the subsection's
    // bytes could hold them, so tables shared by many entries cost no more than stored ones.
    bool readSourceModule(const Fields& s) {
        const auto fileCount = s.u16(0);
        // File offsets start at byte 4, one 32-bit value per file.
        if (!fileCount || !s.holds(4, std::uint64_t{*fileCount} * 4)) {
            return false;
        }
        std::uint64_t budget = s.bytes().size();
        for (std::uint32_t f = 0; f < *fileCount; ++f) {
            const std::uint64_t file = *s.u32(4 + 4 * f);
            // Each file starts with its table count and, from its byte 6, one 32-bit offset per
            // line table.
            const auto tableCount = s.u16(file);
            if (!tableCount || !s.holds(file + 6, std::uint64_t{*tableCount} * 4)) {
                return false;
            }
            for (std::uint32_t t = 0; t < *tableCount; ++t) {
                const std::uint64_t table = *s.u32(file + 6 + 4 * t);
                const auto segment = s.u16(table);
                const auto pairs = s.u16(table + 2);
                // A table costs its 4-byte head plus 6 bytes per pair: 10 pairs cost 64, so in a
                // 100-byte subsection a second reference to that table would need 64 of the 36
                // bytes left and fails.
                const std::uint64_t cost = 4 + std::uint64_t{pairs.value_or(0)} * 6;
                if (!segment || !pairs || !s.holds(table + 4, cost - 4) || cost > budget) {
                    return false;
                }
                budget -= cost;
                // Tables of data or unknown segments still use up budget but add no lines.
                if (isCode(*segment)) {
                    addLines(s, table + 4, *pairs, *segment);
                }
            }
        }
        return true;
    }

    void addLines(const Fields& s, std::uint64_t offsets, std::uint32_t pairs,
                  std::uint16_t segment) {
        // Line numbers follow all the offsets: with 3 pairs, the offsets fill 12 bytes and the
        // line numbers start right after them.
        const std::uint64_t lines = offsets + std::uint64_t{pairs} * 4;
        for (std::uint32_t i = 0; i < pairs; ++i) {
            // Lines add map_.codeStart() to the segment-adjusted offset, while segments and
            // publics take the address without it.
            map_.addLine(*s.u16(lines + 2 * i),
                         map_.codeStart() + codeAddress(segment, *s.u32(offsets + 4 * i)), false);
        }
    }

    // Records of a length (not counting itself) and a type; procedures become publics.
    bool readSymbols(const Fields& s, Subsection type) {
        // Aligned symbols skip 4 leading bytes; global symbols skip a 32-byte header, whose 32-bit
        // value at offset 4 limits how far records run, clipped to the subsection's end.
        std::uint64_t at = type == kAlignedSymbols ? 4 : kGlobalSymbolsHeaderSize;
        std::uint64_t end = s.bytes().size();
        if (type == kGlobalSymbols) {
            end = std::min<std::uint64_t>(end, at + s.u32(4).value_or(0));
        }
        while (at + 4 <= end) {
            // The stored length excludes its own 2 bytes, so a length of 42 puts the next record
            // 44 bytes on.
            const std::uint64_t next = at + 2 + *s.u16(at);
            // A record that overruns the end fails the subsection, while a tail shorter than 4
            // bytes is left unread.
            if (next > end) {
                return false;
            }
            const std::uint16_t record = *s.u16(at + 2);
            // A procedure too short to hold its name index is skipped rather than failing the
            // subsection.
            if ((record == kLocalProcedure || record == kGlobalProcedure) &&
                next >= at + kProcedureName + 4) {
                addProcedure(s, at);
            }
            at = next;
        }
        return true;
    }

    void addProcedure(const Fields& s, std::uint64_t at) {
        // Procedures outside code segments add no public and do not count toward procedures_.
        const std::uint16_t segment = *s.u16(at + kProcedureSegment);
        if (isCode(segment)) {
            map_.addPublic(true, name(*s.u32(at + kProcedureName)),
                           codeAddress(segment, *s.u32(at + kProcedureOffset)));
            ++procedures_;
        }
    }

    TMapFile& map_;
    TTdsSegments segments_;
    // Names in stored order, so name index 1 is element 0.
    std::vector<std::string> names_;
    std::size_t procedures_ = 0;
};

// Day number of the file's modification time since the epoch, or nothing when stat fails.
std::optional<std::int64_t> lastWriteDay(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    const std::int64_t seconds = st.st_mtim.tv_sec;
    // Rounds toward minus infinity: -1 second gives (-1 - 86399) / 86400 = -1, where plain
    // division would give 0.
    return seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
}

} // namespace

bool ReadTd32Data(TMapFile& map, std::string_view data, TTdsSegments segments) {
    if (!hasTd32Signature(data)) {
        return false;
    }
    const auto entries = readDirectories(Fields(data));
    return entries && Td32Reader(map, segments).read(*entries);
}

std::string_view PeImageTd32Data(std::string_view image) {
    const Fields pe(image);
    if (!image.starts_with("MZ")) {
        return {};
    }
    // A missing offset becomes 0, which then fails the PE signature check, since the image starts
    // with the two letters checked above.
    const std::uint64_t header = pe.u32(0x3C).value_or(0);
    const auto sections = pe.u16(header + 6);
    const auto optionalSize = pe.u16(header + 20);
    // The optional header starts 24 bytes into the PE header, with its magic first.
    const auto magic = pe.u16(header + 24);
    // Only PE32 (0x10B) and PE32+ (0x20B) are accepted; their data directories start 96 and 112
    // bytes into the optional header.
    if (!pe.holds(header, 4) || image.substr(header, 4) != std::string_view("PE\0\0", 4) ||
        !sections || !optionalSize || !magic || (*magic != 0x10B && *magic != 0x20B)) {
        return {};
    }
    const std::uint64_t optional = header + 24;
    // The debug directory is the seventh data directory.
    const std::uint64_t directories = optional + (*magic == 0x10B ? 96 : 112);
    const auto debugAddress = pe.u32(directories + 6 * 8);
    const auto debugSize = pe.u32(directories + 6 * 8 + 4);
    // The debug entry must end within the declared optional header size.
    if (!debugAddress || !debugSize || directories + 7 * 8 > optional + *optionalSize) {
        return {};
    }
    // The directory's file position, through the section that holds its address.
    std::optional<std::uint64_t> debugFileOffset;
    // Section headers follow the optional header, 40 bytes each, with virtual address, raw size
    // and raw offset at 12, 16 and 20.
    const std::uint64_t table = optional + *optionalSize;
    for (std::uint32_t i = 0; i < *sections && !debugFileOffset; ++i) {
        const std::uint64_t at = table + 40ull * i;
        const auto virtualAddress = pe.u32(at + 12);
        const auto rawSize = pe.u32(at + 16);
        const auto rawOffset = pe.u32(at + 20);
        if (!virtualAddress || !rawSize || !rawOffset) {
            return {};
        }
        // Example: debug address 0x3010 in a section at 0x3000 with raw offset 0x1200 gives file
        // offset 0x1210; the first matching section ends the search.
        if (*debugAddress >= *virtualAddress && *debugAddress - *virtualAddress < *rawSize) {
            debugFileOffset = std::uint64_t{*rawOffset} + (*debugAddress - *virtualAddress);
        }
    }
    // Debug entries are 28 bytes, with the data size at 16 and its file offset at 24; a partial
    // entry at the end is ignored, and no entry is read when no section held the address.
    for (std::uint64_t i = 0; debugFileOffset && (i + 1) * 28 <= *debugSize; ++i) {
        const std::uint64_t entry = *debugFileOffset + 28 * i;
        const auto size = pe.u32(entry + 16);
        const auto offset = pe.u32(entry + 24);
        if (!size || !offset) {
            return {};
        }
        // The first entry whose data lies inside the image and starts with a TD32 signature wins.
        if (pe.holds(*offset, *size) && hasTd32Signature(pe.part(*offset, *size))) {
            return pe.part(*offset, *size);
        }
    }
    return {};
}

bool ReadTdsFile(TMapFile& map, const std::string& moduleFileName, TTdsSegments segments) {
    // A missing .tds fails; a missing .map does not block, nor does one from the same day, since
    // only whole days are compared.
    const std::string tds = ReplaceFileExtension(moduleFileName, ".tds");
    const auto tdsDay = lastWriteDay(tds);
    const auto mapDay = lastWriteDay(ReplaceFileExtension(moduleFileName, ".map"));
    if (!tdsDay || (mapDay && *mapDay > *tdsDay)) {
        return false;
    }
    const MappedFile file(tds);
    // A .tds that is not a PE image, or one whose debug directory holds no TD32 data, is read as
    // raw TD32 data.
    const std::string_view inImage = PeImageTd32Data(file.bytes());
    return ReadTd32Data(map, inImage.empty() ? file.bytes() : inImage, segments);
}
