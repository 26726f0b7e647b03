/*
 * Reads the DWARF line-number tables of an ELF file into a file list and address/line rows for
 * each unit. ReadDwarfLineUnits walks the units in order. For each one, readHeader parses the unit
 * header and its file tables in the layout used before version 5 or in the version 5 layout,
 * runProgram runs the line program from the header's end to the unit's end, and the visitor
 * receives the unit. The unit object is cleared and reused for the next unit, so the visitor must
 * copy anything it keeps. All reads go through Cursor, whose failure flag ends a damaged unit.
 */
#include "crashreport/toolkit/maps/DwarfLines.h"

#include <algorithm>
#include <cstring>
#include <gelf.h>

namespace {

// Reads the little-endian fields of a section; a read past the end sets the failure flag and
// gives zeros, so that a damaged table ends the reading instead of running over.
class Cursor {
public:
    Cursor(std::string_view bytes, std::size_t at = 0) : bytes_(bytes), at_(at) {}

    bool failed() const { return failed_; }
    std::size_t at() const { return at_; }
    bool atEnd() const { return at_ >= bytes_.size(); }

    std::uint64_t fixed(std::size_t size) {
        // min keeps the subtraction from wrapping when at_ is already past the end. Moving to the
        // end on failure makes every later read fail as well.
        if (size > 8 || bytes_.size() - std::min(at_, bytes_.size()) < size) {
            failed_ = true;
            at_ = bytes_.size();
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            // Little-endian: the bytes 0x34 0x12 give 0x1234.
            value |= std::uint64_t(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
        }
        at_ += size;
        return value;
    }
    std::uint8_t byte() { return static_cast<std::uint8_t>(fixed(1)); }

    std::uint64_t uleb() {
        std::uint64_t value = 0;
        for (int shift = 0;; shift += 7) {
            const std::uint8_t b = byte();
            // Bits beyond 64 are dropped, but their bytes are still consumed. Example: 0xE5 0x8E
            // 0x26 gives 0x65 + (0x0E<<7) + (0x26<<14) = 624485.
            if (shift < 64) {
                value |= std::uint64_t(b & 0x7f) << shift;
            }
            if (!(b & 0x80) || failed_) {
                return value;
            }
        }
    }
    std::int64_t sleb() {
        std::int64_t value = 0;
        int shift = 0;
        std::uint8_t b = 0;
        do {
            b = byte();
            if (shift < 64) {
                value |= std::int64_t(b & 0x7f) << shift;
            }
            shift += 7;
        } while ((b & 0x80) && !failed_);
        // The value is sign-extended from bit 6 of the last byte. Example: the single byte 0x7f
        // gives 0x7f | -(1<<7) = -1.
        if (shift < 64 && (b & 0x40)) {
            value |= -(std::int64_t(1) << shift);
        }
        return value;
    }

    std::string_view cString() {
        const std::size_t end = bytes_.find('\0', at_);
        // A string without a terminating NUL fails the read instead of running to the end.
        if (at_ >= bytes_.size() || end == std::string_view::npos) {
            failed_ = true;
            at_ = bytes_.size();
            return {};
        }
        const std::string_view text = bytes_.substr(at_, end - at_);
        at_ = end + 1;
        return text;
    }
    void skip(std::uint64_t count) {
        if (count > bytes_.size() - std::min(at_, bytes_.size())) {
            failed_ = true;
            at_ = bytes_.size();
            return;
        }
        at_ += count;
    }

private:
    std::string_view bytes_;
    std::size_t at_;
    bool failed_ = false;
};

std::string_view stringAt(std::string_view section, std::uint64_t offset) {
    // An offset out of range gives an empty name. A string without a NUL runs to the end of the
    // section.
    if (offset >= section.size()) {
        return {};
    }
    const std::string_view rest = section.substr(offset);
    return rest.substr(0, rest.find('\0'));
}

std::string baseName(std::string_view path) {
    // Without a "/", rfind gives npos and npos + 1 wraps to 0, so the whole path is kept. "src/my
    // file.c" becomes "my_file.c".
    std::string name(path.substr(path.rfind('/') + 1));
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

enum Form : std::uint64_t {
    FormData2 = 0x05,
    FormData4 = 0x06,
    FormData8 = 0x07,
    FormString = 0x08,
    FormBlock = 0x09,
    FormData1 = 0x0b,
    FormStrp = 0x0e,
    FormUdata = 0x0f,
    FormData16 = 0x1e,
    FormLineStrp = 0x1f,
};
constexpr std::uint64_t ContentPath = 1;

struct UnitHeader {
    std::uint16_t version = 0;
    // readHeader switches this to 8 for 64-bit DWARF, which affects the string offsets read below.
    std::size_t offsetSize = 4;
    std::uint8_t addressSize = 8;
    std::uint8_t minInstructionLength = 1;
    std::int8_t lineBase = 0;
    std::uint8_t lineRange = 1;
    std::uint8_t opcodeBase = 1;
    std::vector<std::uint8_t> standardLengths;
};

// One entry field of a DWARF 5 directory or file table; the path when it is one.
bool readEntryField(Cursor& c, std::uint64_t form, const UnitHeader& h, const TDwarfLineSections& s,
                    std::string_view* path) {
    std::string_view text;
    switch (form) {
    case FormString:
        text = c.cString();
        break;
    case FormLineStrp:
        // The strp forms hold an offset of offsetSize bytes into .debug_line_str or .debug_str.
        text = stringAt(s.lineStr, c.fixed(h.offsetSize));
        break;
    case FormStrp:
        text = stringAt(s.str, c.fixed(h.offsetSize));
        break;
    case FormUdata:
        c.uleb();
        break;
    case FormData1:
        c.skip(1);
        break;
    case FormData2:
        c.skip(2);
        break;
    case FormData4:
        c.skip(4);
        break;
    case FormData8:
        c.skip(8);
        break;
    case FormData16:
        c.skip(16);
        break;
    case FormBlock:
        c.skip(c.uleb());
        break;
    default:
        return false; // a form a line table does not use: the table cannot be read on
    }
    // Only the path field is stored; for other fields text stays empty.
    if (path) {
        *path = text;
    }
    return !c.failed();
}

// A DWARF 5 table of entries; the path of each when `paths` is given.
bool readEntryTable(Cursor& c, const UnitHeader& h, const TDwarfLineSections& s,
                    std::vector<std::string>* paths) {
    // When the cursor has already failed, byte() gives 0 and no formats are read.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> formats(c.byte());
    for (auto& [content, form] : formats) {
        content = c.uleb();
        form = c.uleb();
    }
    const std::uint64_t count = c.uleb();
    for (std::uint64_t i = 0; i < count && !c.failed(); ++i) {
        std::string_view path;
        for (const auto& [content, form] : formats) {
            // The content type decides which field is the path; every other field is only read
            // past.
            if (!readEntryField(c, form, h, s, content == ContentPath ? &path : nullptr)) {
                return false;
            }
        }
        if (paths) {
            // Only base names are kept, so the directory of each entry is dropped.
            paths->push_back(baseName(path));
        }
    }
    return !c.failed();
}

// Before DWARF 5: folders as strings up to an empty one, then files (name, folder, time,
// size) up to an empty name. File numbers count from 1.
bool readOldTables(Cursor& c, std::vector<std::string>& files) {
    // Directory names are read and discarded, because files keep only their base names.
    while (!c.failed() && !c.cString().empty()) {
    }
    // The empty entry at index 0 makes the number a row uses index straight into files.
    files.emplace_back();
    for (std::string_view name = c.cString(); !name.empty() && !c.failed(); name = c.cString()) {
        // These are the folder index, the time and the size.
        c.uleb();
        c.uleb();
        c.uleb();
        files.push_back(baseName(name));
    }
    return !c.failed();
}

bool readHeader(Cursor& c, UnitHeader& h, std::size_t& programStart, std::size_t& unitEnd,
                const TDwarfLineSections& s, std::vector<std::string>& files) {
    std::uint64_t length = c.fixed(4);
    // An all-ones 32-bit length marks 64-bit DWARF: an 8-byte length follows, and offsets are 8
    // bytes from then on.
    if (length == 0xffffffff) {
        h.offsetSize = 8;
        length = c.fixed(8);
    }
    // The unit must fit into the rest of the section.
    if (c.failed() || length > s.line.size() - c.at()) {
        return false;
    }
    // The unit length counts from just after the length field.
    unitEnd = c.at() + length;
    h.version = static_cast<std::uint16_t>(c.fixed(2));
    if (h.version < 2 || h.version > 5) {
        return false;
    }
    if (h.version >= 5) {
        h.addressSize = c.byte();
        c.byte(); // segment selector size
    }
    const std::uint64_t headerLength = c.fixed(h.offsetSize);
    // The header length counts from just after its own field.
    programStart = c.at() + headerLength;
    h.minInstructionLength = c.byte();
    if (h.version >= 4) {
        c.byte(); // operations per instruction: one on this machine
    }
    c.byte(); // default is_stmt
    h.lineBase = static_cast<std::int8_t>(c.byte());
    h.lineRange = c.byte();
    h.opcodeBase = c.byte();
    // A lineRange of 0 would divide by zero in runProgram, and an opcodeBase of 0 would make the
    // resize below wrap.
    if (h.lineRange == 0 || h.opcodeBase == 0 || programStart > unitEnd) {
        return false;
    }
    // Standard opcodes run from 1 to opcodeBase - 1. These counts tell runProgram how many ULEB
    // operands to skip for the opcodes it does not handle.
    h.standardLengths.resize(h.opcodeBase - 1u);
    for (std::uint8_t& n : h.standardLengths) {
        n = c.byte();
    }
    // In version 5 the first table holds the directories and is read past. Its file numbers count
    // from 0, so no placeholder is needed.
    const bool tables = h.version >= 5
                            ? readEntryTable(c, h, s, nullptr) && readEntryTable(c, h, s, &files)
                            : readOldTables(c, files);
    // Tables may end before programStart; the program cursor starts at programStart, so any gap is
    // skipped.
    return tables && !c.failed() && c.at() <= programStart;
}

enum StandardOpcode : std::uint8_t {
    Copy = 1,
    AdvancePc = 2,
    AdvanceLine = 3,
    SetFile = 4,
    ConstAddPc = 8,
    FixedAdvancePc = 9,
};
enum ExtendedOpcode : std::uint8_t { EndSequence = 1, SetAddress = 2 };

void runProgram(Cursor& c, std::size_t end, const UnitHeader& h, TDwarfLineUnit& unit) {
    TDwarfLineRow row;
    std::ptrdiff_t sequenceRows = 0;
    const auto emit = [&] {
        unit.rows.push_back(row);
        ++sequenceRows;
    };
    const auto reset = [&] {
        row = {0, 1, 1, false};
        sequenceRows = 0;
    };
    reset();
    while (c.at() < end && !c.failed()) {
        const std::uint8_t opcode = c.byte();
        if (opcode >= h.opcodeBase) {
            const int adjusted = opcode - h.opcodeBase;
            // Example: with opcodeBase 13, lineBase -5, lineRange 14 and minimum length 1, opcode
            // 75 gives adjusted 62, adds 62/14 = 4 to the address and -5 + 62%14 = 1 to the line.
            row.address += std::uint64_t(adjusted / h.lineRange) * h.minInstructionLength;
            row.line += h.lineBase + adjusted % h.lineRange;
            emit();
            continue;
        }
        switch (opcode) {
        case 0: {
            const std::uint64_t length = c.uleb();
            const std::size_t next = c.at() + length;
            // A zero-length extended opcode, or one that runs past the unit, ends this unit's
            // program.
            if (length == 0 || next > end) {
                return;
            }
            const std::uint8_t extended = c.byte();
            if (extended == EndSequence) {
                // Rows at the end address cover no code: they end the sequence too, so that
                // they never shadow the first row of the code that follows.
                for (auto r = unit.rows.rbegin();
                     r != unit.rows.rbegin() + sequenceRows && r->address == row.address; ++r) {
                    r->endSequence = true;
                }
                row.endSequence = true;
                unit.rows.push_back(row);
                reset();
            } else if (extended == SetAddress) {
                // The address is as wide as the operand, so 4- and 8-byte addresses both read. A
                // wider operand fails the cursor.
                row.address = c.fixed(length - 1);
            }
            // Any operand bytes left unread, such as those of an extended opcode not handled here,
            // are skipped so that reading resumes exactly at next.
            c.skip(next - c.at());
            break;
        }
        case Copy:
            emit();
            break;
        case AdvancePc:
            row.address += c.uleb() * h.minInstructionLength;
            break;
        case AdvanceLine:
            row.line += static_cast<std::int32_t>(c.sleb());
            break;
        case SetFile:
            row.file = static_cast<std::uint32_t>(c.uleb());
            break;
        case ConstAddPc:
            row.address +=
                std::uint64_t((255 - h.opcodeBase) / h.lineRange) * h.minInstructionLength;
            break;
        case FixedAdvancePc:
            // This operand is a plain byte count, so it is not scaled by the minimum instruction
            // length.
            row.address += c.fixed(2);
            break;
        default:
            // Here opcode lies between 1 and opcodeBase - 1, so the index falls inside
            // standardLengths.
            for (std::uint8_t i = 0; i < h.standardLengths[opcode - 1u]; ++i) {
                c.uleb();
            }
            break;
        }
    }
}

// The bytes of a named section, decompressed in place when it is stored compressed.
std::string_view sectionBytes(Elf* elf, const char* wanted) {
    std::size_t names = 0;
    // The index of the section that holds the section names is needed to compare names.
    if (elf_getshdrstrndx(elf, &names) != 0) {
        return {};
    }
    for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn; scn = elf_nextscn(elf, scn)) {
        GElf_Shdr sh{};
        const char* name = gelf_getshdr(scn, &sh) ? elf_strptr(elf, names, sh.sh_name) : nullptr;
        // A SHT_NOBITS section has no bytes in the file.
        if (!name || std::strcmp(name, wanted) != 0 || sh.sh_type == SHT_NOBITS) {
            continue;
        }
        // elf_compress with type 0 decompresses the section in place, so elf_getdata then returns
        // the plain bytes.
        if ((sh.sh_flags & SHF_COMPRESSED) && elf_compress(scn, 0, 0) < 0) {
            return {};
        }
        const Elf_Data* data = elf_getdata(scn, nullptr);
        // The view points into the buffer libelf holds for the section.
        return data && data->d_buf
                   ? std::string_view(static_cast<const char*>(data->d_buf), data->d_size)
                   : std::string_view();
    }
    return {};
}

} // namespace

bool ReadDwarfLineUnits(const TDwarfLineSections& sections,
                        const std::function<void(const TDwarfLineUnit&)>& visit) {
    Cursor c(sections.line);
    TDwarfLineUnit unit;
    while (!c.atEnd()) {
        UnitHeader header;
        std::size_t programStart = 0;
        std::size_t unitEnd = 0;
        unit.files.clear();
        unit.rows.clear();
        // A bad header ends the walk; units visited before it stay visited.
        if (!readHeader(c, header, programStart, unitEnd, sections, unit.files)) {
            break;
        }
        // The program is read with a separate cursor, bounded by unitEnd, so it does not depend on
        // where header parsing stopped.
        Cursor program(sections.line, programStart);
        runProgram(program, unitEnd, header, unit);
        visit(unit);
        // The next unit starts at unitEnd wherever the program stopped.
        c = Cursor(sections.line, unitEnd);
    }
    // The result is true whenever the section has bytes, even when no unit could be read.
    return !sections.line.empty();
}

bool ReadDwarfLineUnits(Elf* elf, const std::function<void(const TDwarfLineUnit&)>& visit) {
    const std::string_view line = sectionBytes(elf, ".debug_line");
    // Without .debug_line there is nothing to read. The two string sections may be absent, in
    // which case stringAt gives empty names.
    if (line.empty()) {
        return false;
    }
    return ReadDwarfLineUnits(
        {line, sectionBytes(elf, ".debug_line_str"), sectionBytes(elf, ".debug_str")}, visit);
}
