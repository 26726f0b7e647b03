/*
 * Builds debug-information files in memory as byte strings, on top of little-endian writers that
 * append or patch 16- and 32-bit values. jdbgFile writes a header of table offsets, patched as
 * each table starts, then delta-coded unit, symbol and line tables and last a pool of encoded
 * names that the tables point into. Td32Writer gathers names and subsections in call order, and
 * build lays them out aligned, followed by a directory and a trailing signature. peImageWithTd32
 * wraps finished TD32 bytes in a one-section PE image.
 */
#pragma once

// Writers of ".jdbg" and TD32 files, byte by byte from the formats' published layouts: the
// fixtures of the reader tests and the seeds of their fuzz harnesses.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace debugfiles {

// Only the low 16 bits of v are written, low byte first.
inline void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8 & 0xFF);
}

inline void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Overwrites four bytes already reserved at at, so slots can be filled in once the value is known.
inline void set32(std::string& out, std::size_t at, std::uint32_t v) {
    std::string field;
    put32(field, v);
    out.replace(at, 4, field);
}

// ---- ".jdbg" ----

// Packed where the name allows it (as the format's writer does), else XORed; or always XORed.
enum class JdbgEncoding { Packed, Xor };

// Seven bits a byte, lowest first; negative differences are their 32-bit patterns.
inline std::string jdbgValue(std::uint32_t v) {
    std::string out;
    // Example: 300 gives 0xAC then 0x02; a wrapped difference such as 0xFFFFFFFF takes five bytes.
    while (v > 0x7F) {
        out += static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
    return out;
}

// Digits map to 1–10, upper case to 11–36 and lower case to 37–62; 0 stays free as the terminator.
// Callers pass only packable names, so the final case is '_'.
inline unsigned jdbgCode(char c) {
    if (c >= '0' && c <= '9') {
        return unsigned(c - '0') + 1;
    }
    if (c >= 'A' && c <= 'Z') {
        return unsigned(c - 'A') + 11;
    }
    if (c >= 'a' && c <= 'z') {
        return unsigned(c - 'a') + 37;
    }
    return 63; // '_'
}

// An '@' is accepted only as the first character; an empty name counts as packable.
inline bool jdbgPackable(std::string_view name) {
    if (name.starts_with('@')) {
        name.remove_prefix(1);
    }
    for (const char c : name) {
        if (!(c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
              (c >= 'a' && c <= 'z'))) {
            return false;
        }
    }
    return true;
}

// Six bits a character, lowest first, ended by code 0; a leading "@" as the first byte 2.
inline std::string jdbgPackedName(std::string_view name) {
    std::string out;
    if (name.starts_with('@')) {
        out += '\2';
        name.remove_prefix(1);
    }
    std::vector<unsigned> codes;
    for (const char c : name) {
        codes.push_back(jdbgCode(c));
    }
    codes.push_back(0);
    // Example: "ab" gives codes 37, 38, 0, which is 18 bits and so 3 bytes.
    std::string packed((codes.size() * 6 + 7) / 8, '\0');
    for (std::size_t k = 0; k < codes.size(); ++k) {
        for (unsigned b = 0; b < 6; ++b) {
            if (codes[k] >> b & 1) {
                const std::size_t bit = 6 * k + b;
                // Bit 6k+b goes to byte bit/8 at position bit%8, so a code may straddle two bytes:
                // k=1, b=2 is bit 8, byte 1 bit 0.
                packed[bit / 8] = static_cast<char>(packed[bit / 8] | 1 << (bit % 8));
            }
        }
    }
    return out + packed;
}

inline std::string jdbgXorName(std::string_view name) {
    std::string out = "\1";
    for (const char c : name) {
        // 0xAA XOR 0xAA would be 0, the terminator, so that byte is kept as it is.
        out += static_cast<char>(static_cast<unsigned char>(c) == 0xAA ? c : c ^ 0xAA);
    }
    return out + '\0';
}

struct JdbgUnit {
    std::uint32_t start = 0;
    std::string name;
};
struct JdbgSymbol {
    std::uint32_t address = 0;
    std::string first;
    std::string second;
};
struct JdbgLine {
    std::uint32_t address = 0;
    std::int32_t line = 0;
};

inline std::string jdbgFile(const std::vector<JdbgUnit>& units,
                            const std::vector<JdbgSymbol>& symbols,
                            const std::vector<JdbgLine>& lines,
                            JdbgEncoding encoding = JdbgEncoding::Packed) {
    std::string words;
    // Returns a 1-based offset into the pool, leaving 0 for an empty name. Repeated names are
    // stored again at a new offset.
    const auto word = [&](const std::string& name) -> std::uint32_t {
        if (name.empty()) {
            return 0;
        }
        const auto at = static_cast<std::uint32_t>(words.size()) + 1;
        words += encoding == JdbgEncoding::Packed && jdbgPackable(name) ? jdbgPackedName(name)
                                                                        : jdbgXorName(name);
        return at;
    };
    constexpr std::uint32_t end = 0x7FFFFFFF;
    // Signature and version byte, then 29 zero bytes holding seven 32-bit slots from byte 5;
    // table(f) stores the current length in slot f, and only slots 0 to 4 are filled.
    std::string out = "JDBG\1";
    out.append(7 * 4 + 1, '\0');
    const auto table = [&](std::size_t field) {
        set32(out, 5 + 4 * field, std::uint32_t(out.size()));
    };
    table(0);
    std::uint32_t last[3] = {};
    // Each column stores the difference from its previous value; unsigned subtraction wraps, so a
    // decrease becomes a large pattern.
    const auto delta = [&](int i, std::uint32_t v) {
        out += jdbgValue(v - last[i]);
        last[i] = v;
    };
    for (const JdbgUnit& u : units) {
        delta(0, u.start);
        delta(1, word(u.name));
    }
    // The value 0x7FFFFFFF ends each table.
    out += jdbgValue(end);
    table(1);
    out += jdbgValue(end); // no source names
    table(2);
    // Each table's deltas start again from zero; the line table uses only two columns.
    last[0] = last[1] = last[2] = 0;
    for (const JdbgSymbol& s : symbols) {
        delta(0, s.address);
        delta(1, word(s.first));
        delta(2, word(s.second));
    }
    out += jdbgValue(end);
    table(3);
    last[0] = last[1] = 0;
    for (const JdbgLine& l : lines) {
        delta(0, l.address);
        delta(1, static_cast<std::uint32_t>(l.line));
    }
    out += jdbgValue(end);
    table(4);
    out += words;
    out.append(4 - out.size() % 4, '\0');
    return out;
}

// ---- TD32 ----

struct Td32Segment {
    std::uint16_t segment = 1;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};
struct Td32LineTable {
    std::uint16_t segment = 1;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> offsetsAndLines;
};
struct Td32Procedure {
    std::uint16_t type = 0x205;
    std::uint16_t segment = 1;
    std::uint32_t offset = 0;
    std::string name;
};

// name returns a 1-based index into the names emitted by build; subsections keep the order in
// which they were added.
class Td32Writer {
public:
    std::uint32_t name(const std::string& text) {
        names_.push_back(text);
        return static_cast<std::uint32_t>(names_.size());
    }

    // Subsection 0x120: segment count, unit name index, 16 zero bytes, then per segment its
    // number, a flag set only for segment 1, offset and size.
    void module(const std::string& unit, const std::vector<Td32Segment>& segments) {
        std::string s;
        put16(s, 0);
        put16(s, 0);
        put16(s, static_cast<std::uint32_t>(segments.size()));
        put16(s, 0);
        put32(s, name(unit));
        s.append(16, '\0');
        for (const Td32Segment& g : segments) {
            put16(s, g.segment);
            put16(s, g.segment == 1 ? 1 : 0);
            put32(s, g.offset);
            put32(s, g.size);
        }
        add(0x120, s);
    }

    // One source file with its line tables.
    void sourceModule(const std::string& file, const std::vector<Td32LineTable>& tables) {
        std::string s;
        put16(s, 1);
        put16(s, 0);
        put32(s, 8); // the file entry follows the header
        put16(s, static_cast<std::uint32_t>(tables.size()));
        put32(s, name(file));
        // Bodies sit after the header, one 4-byte offset per table and one 8-byte start/end pair
        // per table.
        std::size_t tableOffset = s.size() + 4 * tables.size() + 8 * tables.size();
        std::string bodies;
        for (const Td32LineTable& t : tables) {
            put32(s, static_cast<std::uint32_t>(tableOffset + bodies.size()));
            put16(bodies, t.segment);
            put16(bodies, static_cast<std::uint32_t>(t.offsetsAndLines.size()));
            // All offsets of a table come first, then all its line numbers.
            for (const auto& [offset, line] : t.offsetsAndLines) {
                put32(bodies, offset);
            }
            for (const auto& [offset, line] : t.offsetsAndLines) {
                put16(bodies, line);
            }
            bodies.append(bodies.size() % 4, '\0');
        }
        s.append(8 * tables.size(), '\0'); // start and end pairs
        add(0x127, s + bodies);
    }

    // 0x129 (with its header) or 0x125 (with its signature).
    void symbols(std::uint16_t type, const std::vector<Td32Procedure>& procedures) {
        std::string records;
        for (const Td32Procedure& p : procedures) {
            // Each record is prefixed with its 16-bit length and holds type, offset, segment and
            // name index among zero filler.
            std::string r;
            put16(r, p.type);
            r.append(24, '\0');
            put32(r, p.offset);
            put16(r, p.segment);
            r.append(6, '\0');
            put32(r, name(p.name));
            put32(r, 0);
            std::string sized;
            put16(sized, static_cast<std::uint32_t>(r.size()));
            records += sized + r;
        }
        std::string s;
        // The 0x129 header carries the byte size of all records; the other form starts with the
        // 32-bit value 1.
        if (type == 0x129) {
            put16(s, 0);
            put16(s, 0);
            put32(s, static_cast<std::uint32_t>(records.size()));
            s.append(24, '\0');
        } else {
            put32(s, 1);
        }
        add(type, s + records);
    }

    std::string build(std::string_view signature = "FB09") const {
        std::string names;
        // Names subsection 0x130: a count, then each name as a length byte (size mod 256), its
        // bytes and a zero byte.
        put32(names, static_cast<std::uint32_t>(names_.size()));
        for (const std::string& n : names_) {
            names += static_cast<char>(n.size() % 256);
            names += n;
            names += '\0';
        }
        std::vector<std::pair<std::uint16_t, std::string>> all = subsections_;
        all.emplace_back(0x130, names);
        std::string out(signature);
        // Placeholder for the directory's offset, set once all subsections are placed.
        put32(out, 0);
        std::string directory;
        // Directory header of 16 bytes and entries of 12 bytes, matching the fields written below.
        put16(directory, 16);
        put16(directory, 12);
        put32(directory, static_cast<std::uint32_t>(all.size()));
        put32(directory, 0);
        put32(directory, 0);
        for (const auto& [type, bytes] : all) {
            // Each subsection starts on a 4-byte boundary, and its entry records that padded
            // offset.
            out.append((4 - out.size() % 4) % 4, '\0');
            put16(directory, type);
            put16(directory, 0);
            put32(directory, static_cast<std::uint32_t>(out.size()));
            put32(directory, static_cast<std::uint32_t>(bytes.size()));
            out += bytes;
        }
        out.append((4 - out.size() % 4) % 4, '\0');
        set32(out, 4, static_cast<std::uint32_t>(out.size()));
        out += directory;
        out += signature;
        // The file ends with the signature and the total length, counting these last four bytes.
        put32(out, static_cast<std::uint32_t>(out.size() + 4));
        return out;
    }

    void add(std::uint16_t type, const std::string& bytes) {
        subsections_.emplace_back(type, bytes);
    }

private:
    std::vector<std::string> names_;
    std::vector<std::pair<std::uint16_t, std::string>> subsections_;
};

// A 32-bit PE image of one section whose debug directory points to the TD32 data.
inline std::string peImageWithTd32(const std::string& td32) {
    std::string out(0x40, '\0');
    out[0] = 'M';
    out[1] = 'Z';
    // The PE header offset at 0x3C points right after this 64-byte header.
    set32(out, 0x3C, 0x40);
    out += std::string("PE\0\0", 4);
    put16(out, 0x14C);
    put16(out, 1); // sections
    out.append(12, '\0');
    put16(out, 224); // optional header
    put16(out, 0);
    const std::size_t optional = out.size();
    put16(out, 0x10B);
    out.append(222, '\0');
    constexpr std::uint32_t sectionAddress = 0x1000;
    const std::size_t raw = 0x200;
    // The data directories begin 96 bytes into the PE32 optional header; entry 6 is the debug
    // directory, one 28-byte entry long.
    set32(out, optional + 96 + 6 * 8, sectionAddress); // debug directory
    set32(out, optional + 96 + 6 * 8 + 4, 28);
    std::string section = ".debug";
    section.resize(8, '\0');
    put32(section, static_cast<std::uint32_t>(28 + td32.size()));
    put32(section, sectionAddress);
    put32(section, static_cast<std::uint32_t>(28 + td32.size()));
    put32(section, static_cast<std::uint32_t>(raw));
    section.append(16, '\0');
    out += section;
    // Headers are padded to file offset 0x200, where the section's data begins.
    out.resize(raw, '\0');
    // After 12 zero bytes come type, TD32 size, address and file offset, 28 bytes in all, so the
    // TD32 data follows directly at raw + 28.
    std::string entry(12, '\0'); // characteristics, time, versions; type 0
    put32(entry, 0);
    put32(entry, static_cast<std::uint32_t>(td32.size()));
    put32(entry, sectionAddress + 28);
    put32(entry, static_cast<std::uint32_t>(raw + 28));
    return out + entry + td32;
}

} // namespace debugfiles
