#include "crashreport/toolkit/maps/DwarfLines.h"

#include "OutsideTools.h"
#include "crashreport/toolkit/process/ModuleInfo.h"

#include <QTemporaryDir>
#include <cstring>
#include <fcntl.h>
#include <gelf.h>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>
#include <unistd.h>

namespace {

// A DWARF 4 line table of one unit, made by hand: two files, then a program that uses each
// kind of opcode.
std::string handMadeUnit(const std::string& program) {
    std::string header;
    header += '\x01';                                      // minimum instruction length
    header += '\x01';                                      // operations per instruction
    header += '\x01';                                      // default is_stmt
    header += '\xfb';                                      // line base -5
    header += '\x0e';                                      // line range 14
    header += '\x0d';                                      // opcode base 13
    header += std::string("\0\1\1\1\1\0\0\0\1\0\0\1", 12); // standard opcode lengths
    header += std::string("src\0\0", 5);                   // one folder
    header += std::string("dir/a b.c\0\1\0\0", 13);
    header += std::string("b.h\0\1\0\0", 7);
    header += '\0';
    std::string unit;
    unit += std::string("\4\0", 2); // version 4
    const std::uint32_t headerLength = std::uint32_t(header.size());
    unit.append(reinterpret_cast<const char*>(&headerLength), 4);
    unit += header + program;
    const std::uint32_t length = std::uint32_t(unit.size());
    return std::string(reinterpret_cast<const char*>(&length), 4) + unit;
}

using Row = std::tuple<std::uint64_t, int, std::string, bool>;

std::vector<Row> rowsOf(std::string_view section) {
    std::vector<Row> rows;
    ReadDwarfLineUnits(TDwarfLineSections{section, {}, {}}, [&](const TDwarfLineUnit& unit) {
        for (const TDwarfLineRow& r : unit.rows) {
            rows.emplace_back(r.address, r.line,
                              r.file < unit.files.size() ? unit.files[r.file] : "?", r.endSequence);
        }
    });
    return rows;
}

TEST(DwarfLines, EveryOpcodeOfAHandMadeTable) {
    const std::string program =
        std::string("\0\x09\x02\x00\x10\x00\x00\x00\x00\x00\x00", 11) // set address 0x1000
        + "\x01"                                                      // copy: 0x1000 line 1
        + "\x03\x04" + "\x01"                                         // line +4, copy
        + std::string("\x12", 1)                                      // special opcode, see below
        + "\x02\x10" + "\x05\x07" + "\x01" // pc +16, column (skipped), copy
        + "\x08" + "\x04\x02" + "\x01"     // const add pc +17, file 2, copy
        + std::string("\x09\x03\x00", 3)   // fixed advance pc +3
        + "\x0c\x01" + "\x06\x07\x0a\x0b"  // isa, is_stmt, basic block, prologue, epilogue
        + std::string("\0\x01\x01", 3);    // end of sequence at the same address
    // Special opcode 0x12 = 18: adjusted 5, address + 5 / 14 = 0, line + (-5 + 5 % 14) = 0.
    const std::vector<Row> expected = {
        {0x1000, 1, "a_b.c", false}, {0x1000, 5, "a_b.c", false}, {0x1000, 5, "a_b.c", false},
        {0x1010, 5, "a_b.c", false}, {0x1021, 5, "b.h", false},   {0x1024, 5, "b.h", true},
    };
    EXPECT_EQ(rowsOf(handMadeUnit(program)), expected);
}

TEST(DwarfLines, RowsAtTheEndAddressEndTheSequence) {
    const std::string program = std::string("\0\x09\x02\x00\x20\x00\x00\x00\x00\x00\x00", 11) +
                                "\x01" + "\x02\x08" + "\x01" +
                                std::string("\0\x01\x01", 3); // copy at 0x2008, then the end
    const std::vector<Row> rows = rowsOf(handMadeUnit(program));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FALSE(std::get<3>(rows[0]));
    EXPECT_TRUE(std::get<3>(rows[1])) << "a row that covers no code";
    EXPECT_TRUE(std::get<3>(rows[2]));
}

TEST(DwarfLines, DamagedTablesEndTheReadingWithoutReadingPastThem) {
    const std::string whole =
        handMadeUnit(std::string("\0\x09\x02\x00\x10\x00\x00\x00\x00\x00\x00", 11) + "\x01");
    for (std::size_t cut = 1; cut < whole.size(); ++cut) {
        // Copied, so that a read past the cut shows under the address sanitizer.
        const std::unique_ptr<char[]> bytes(new char[cut]);
        std::memcpy(bytes.get(), whole.data(), cut);
        EXPECT_TRUE(rowsOf({bytes.get(), cut}).size() <= 1) << cut;
    }
    std::string badVersion = whole;
    badVersion[4] = '\x09';
    EXPECT_TRUE(rowsOf(badVersion).empty());
}

// Rows other than the ends of sequences, as address, line and file.
using PlainRow = std::tuple<std::uint64_t, int, std::string>;

// objdump's decoded line table of a file.
std::multiset<PlainRow> objdumpRows(const std::string& path) {
    std::istringstream lines(
        runTool("objdump", {"--dwarf=decodedline", QString::fromStdString(path)}));
    std::multiset<PlainRow> rows;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string file, number, address;
        if (words >> file >> number >> address && address.starts_with("0x") && number != "-") {
            rows.insert({std::stoull(address, nullptr, 16), std::stoi(number), file});
        }
    }
    return rows;
}

std::multiset<PlainRow> ourRows(const std::string& path) {
    elf_version(EV_CURRENT);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    Elf* elf = elf_begin(fd, ELF_C_READ_MMAP, nullptr);
    std::multiset<PlainRow> rows;
    ReadDwarfLineUnits(elf, [&](const TDwarfLineUnit& unit) {
        for (const TDwarfLineRow& r : unit.rows) {
            // Sequences at address 0 are code the linker dropped; objdump leaves them out.
            if (!r.endSequence && r.address != 0) {
                rows.insert({r.address, r.line, unit.files.at(r.file)});
            }
        }
    });
    elf_end(elf);
    ::close(fd);
    return rows;
}

TEST(DwarfLines, TheProgramsTableAgreesWithObjdumpAlsoWhenCompressed) {
    const std::string self = MainProgramModule().fileName;
    const std::multiset<PlainRow> theirs = objdumpRows(self);
    ASSERT_GT(theirs.size(), 1000u);
    // objdump keeps the rows at the end address that this reader ends the sequence with.
    const std::multiset<PlainRow> ours = ourRows(self);
    EXPECT_GE(ours.size() + ours.size() / 100, theirs.size());
    std::size_t missing = 0;
    for (const PlainRow& row : ours) {
        missing += theirs.count(row) == 0;
    }
    EXPECT_EQ(missing, 0u);

    QTemporaryDir dir;
    const std::string compressed = dir.filePath("compressed").toStdString();
    runTool("objcopy", {"--compress-debug-sections=zlib", QString::fromStdString(self),
                        QString::fromStdString(compressed)});
    EXPECT_EQ(ourRows(compressed), ours);
}

} // namespace
