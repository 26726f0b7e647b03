/*
 * Turns a loaded TMapFile into two outputs. EncodeMapTables packs segments, publics, lines and the
 * entry point into little-endian binary, with addresses relative to the map's code start and
 * delta-coded after the first entry. WrapMapContainer compresses and enciphers those tables behind
 * a magic and a header. WriteMapText separately renders the same map as CR-LF linker-map text.
 */
#include "MapWriter.h"

#include "crashreport/toolkit/files/ByteOrder.h"
#include "crashreport/toolkit/maps/MapFile.h"
#include "crashreport/toolkit/maps/MapReaders.h"
#include "crashreport/toolkit/files/QelCrypt.h"
#include "crashreport/toolkit/files/QelZip.h"

#include <cstdio>

namespace {

void putUInt32(std::string& out, std::uint32_t value) {
    unsigned char bytes[4];
    storeLittle32(bytes, value);
    out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// A delta from -127 to 127 takes one signed byte. Anything else takes the byte 0x80 and then four
// little-endian bytes, so -128, whose byte is also 0x80, is never written short. For example, 300
// becomes 80 2C 01 00 00.
void putCompact(std::string& out, std::int64_t value) {
    if (value >= -127 && value <= 127) {
        out += static_cast<char>(static_cast<std::int8_t>(value));
        return;
    }
    out += static_cast<char>(0x80);
    putUInt32(out, static_cast<std::uint32_t>(value));
}

// A length byte followed by at most 255 bytes of text.
void putShortString(std::string& out, const std::string& text) {
    const std::size_t length = std::min<std::size_t>(text.size(), 255);
    out += static_cast<char>(length);
    out.append(text, 0, length);
}

// Output longer than the 512-byte buffer is cut by snprintf.
std::string format(const char* pattern, auto... values) {
    char line[512];
    std::snprintf(line, sizeof line, pattern, values...);
    return line;
}

} // namespace

std::string EncodeMapTables(const TMapFile& map) {
    const std::uintptr_t origin = map.codeStart();
    std::string out;
    putUInt32(out, static_cast<std::uint32_t>(map.segments().size()));
    for (const TMfSegment& s : map.segments()) {
        putUInt32(out, static_cast<std::uint32_t>(s.start - origin));
        putUInt32(out, static_cast<std::uint32_t>(s.length));
        putShortString(out, s.name);
        // One byte per segment records whether it has line entries.
        out += static_cast<char>(s.hasLines ? 1 : 0);
    }
    putUInt32(out, static_cast<std::uint32_t>(map.publics().size()));
    std::int64_t previous = 0;
    for (std::size_t i = 0; i < map.publics().size(); ++i) {
        const TMfPublic& p = map.publics()[i];
        const auto address = static_cast<std::int64_t>(p.address - origin);
        putShortString(out, p.name);
        // With publics at 0x100 and 0x140, this writes 0x100 whole and then the compact delta
        // 0x40. A public below the previous one gives a negative delta.
        i == 0 ? putUInt32(out, static_cast<std::uint32_t>(address))
               : putCompact(out, address - previous);
        previous = address;
    }
    putUInt32(out, static_cast<std::uint32_t>(map.lines().size()));
    std::int64_t previousLine = 0;
    // Line deltas start fresh, independent of the publics.
    previous = 0;
    for (std::size_t i = 0; i < map.lines().size(); ++i) {
        const TMfLine& l = map.lines()[i];
        const auto address = static_cast<std::int64_t>(l.address - origin);
        if (i == 0) {
            putUInt32(out, static_cast<std::uint32_t>(l.line));
            putUInt32(out, static_cast<std::uint32_t>(address));
        } else {
            putCompact(out, l.line - previousLine);
            putCompact(out, address - previous);
        }
        previousLine = l.line;
        previous = address;
    }
    // A zero entry point adds no bytes at the end of the tables.
    if (map.entryPoint() != 0) {
        putUInt32(out, static_cast<std::uint32_t>(map.entryPoint() - origin));
    }
    return out;
}

std::string WrapMapContainer(const std::string& tables, std::uint32_t version, std::uint32_t id1,
                             std::uint32_t id2, std::uint32_t flags) {
    // The tables are compressed first, then the compressed bytes are enciphered.
    std::string payload = CompressString(tables);
    // The header is the magic plus 8 bytes for size and version, or plus 20 when version 3 adds
    // the two ids and the flags.
    const std::size_t header = kMapContainerMagic.size() + (version == 3 ? 20 : 8);
    std::string container(kMapContainerMagic);
    // The key depends on the whole container length, header included, and the payload is
    // enciphered in place.
    EncryptString(payload, MapContainerKey(header + payload.size()));
    putUInt32(container, static_cast<std::uint32_t>(payload.size()));
    putUInt32(container, version);
    if (version == 3) {
        putUInt32(container, id1);
        putUInt32(container, id2);
        putUInt32(container, flags);
    }
    return container + payload;
}

std::string WriteMapText(const TMapFile& map) {
    const std::uintptr_t origin = map.codeStart();
    const auto offset = [origin](std::uintptr_t a) { return static_cast<unsigned>(a - origin); };
    std::string text;
    const auto line = [&text](const std::string& l) { text += l + "\r\n"; };
    line(" Start         Length     Name                   Class");
    // The .text length is codeEnd minus codeStart, printed as eight hex digits followed by H.
    line(format(" 0001:00000000 %08XH .text                   CODE",
                static_cast<unsigned>(map.codeEnd() - map.codeStart())));
    line(format(" 0002:00000000 %08XH .data                   DATA",
                static_cast<unsigned>(map.dataEnd() - map.dataStart())));
    line("");
    line("Detailed map of segments");
    line("");
    for (const TMfSegment& s : map.segments()) {
        // Only code segments are listed in the detailed segment map.
        if (s.code) {
            line(format(" 0001:%08X %08X C=CODE     S=.text    G=(none)   M=%-30s ACBP=A9",
                        offset(s.start), static_cast<unsigned>(s.length), s.name.c_str()));
        }
    }
    line("");
    line("  Address         Publics by Value");
    line("");
    for (const TMfPublic& p : map.publics()) {
        // A reader takes the name after the line's last blank.
        std::string name = p.name;
        std::erase(name, ' ');
        line(format(" 0001:%08X       %s", offset(p.address), name.c_str()));
    }
    line("");
    std::string unit;
    std::string groups;
    // Writes any pending groups, then the blank line that closes a block.
    const auto endBlock = [&] {
        if (!groups.empty()) {
            line(groups);
            groups.clear();
        }
        line("");
    };
    for (std::size_t i = 0; i < map.lines().size(); ++i) {
        const TMfLine& l = map.lines()[i];
        // The unit name comes from the code segment that contains the line's address.
        const std::string lineUnit = map.FindSegment(true, l.address).name;
        // A new header starts at the first line and at each change of unit. Lines in units A, A, B
        // give two blocks.
        if (i == 0 || lineUnit != unit) {
            if (i != 0) {
                endBlock();
            }
            unit = lineUnit;
            line("Line numbers for " + unit + "(" + unit + ") segment .text");
            line("");
        }
        // Each group is at least 20 characters: 6 for the line number, 6 for " 0001:" and 8 for
        // the hex address. Four groups make 80, which is not over the limit, so each text line
        // holds five groups.
        groups += format("%6d 0001:%08X", l.line, offset(l.address));
        if (groups.size() > 80) {
            line(groups);
            groups.clear();
        }
    }
    // Closes the last block only when there were any lines.
    if (!map.lines().empty()) {
        endBlock();
    }
    if (map.entryPoint() != 0) {
        line(format("Program entry point at 0001:%08X", offset(map.entryPoint())));
    }
    return text;
}
