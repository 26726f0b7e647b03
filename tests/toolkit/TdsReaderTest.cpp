/*
 * Tests the TD32 reader with synthetic debug data built by Td32Writer, with ReadTd32Data filling a
 * TMapFile whose content shape() prints as text. Units, data segments, line numbers and procedures
 * are checked, as well as segment placement by section count. Also checked are locating the TD32
 * block through a PE image's debug directory and the refusal of damaged input, whose fields the
 * local helpers field32, set16 and subsection locate and patch. The last test picks between a .tds
 * and a .map file by their modification times.
 */
#include "crashreport/toolkit/maps/TdsReader.h"

#include "DebugFileWriters.h"
#include "MapShape.h"
#include "crashreport/toolkit/maps/MapFile.h"

#include <QTemporaryDir>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace debugfiles;

// Units with a gap and a data segment, lines of code and of data, procedures among other
// symbols, and aligned symbols that the global ones make unused.
Td32Writer sampleWriter() {
    Td32Writer w;
    w.module("System", {{1, 0x0, 0x100}});
    // Main's segment-1 range ends at 0x300 and Unit2 starts at 0x400. The expected shape shows
    // Main@401100+300, so the gap is absorbed into Main.
    w.module("Main.pas", {{1, 0x100, 0x200}, {2, 0x10, 0x40}});
    w.module("Unit2", {{1, 0x400, 0x80}});
    w.sourceModule("Main.pas", {{1, {{0x100, 10}, {0x110, 11}, {0x120, 20}}}, {2, {{0x10, 99}}}});
    // Only the 0x205 and 0x204 records in segment 1 reach the shape. "Main" appears as
    // "initialization", and "Main.TForm1.Paint" loses its first component.
    w.symbols(0x129, {{0x205, 1, 0x400, "Go"},
                      {0x205, 1, 0x100, "Main"},
                      {0x204, 1, 0x120, "Main.TForm1.Paint"},
                      {0x202, 1, 0x130, "NotAProcedure"},
                      {0x205, 2, 0x10, "InData"}});
    w.symbols(0x125, {{0x205, 1, 0x180, "Aligned"}});
    return w;
}

TEST(TdsFile, FillsUnitsLinesAndProcedures) {
    // Segment-1 offsets appear based at 0x401000 and data offsets at 0x404000, so offset 0x120
    // prints as 401120.
    TMapFile map = boundedMap();
    ASSERT_TRUE(ReadTd32Data(map, sampleWriter().build(), {}));
    // Gaps stay while units load and are closed after the publics.
    EXPECT_EQ(shape(map), "C System@401000+100\n"
                          "C Main@401100+300\n"
                          "C Unit2@401400+80\n"
                          "D Main@404010+40\n"
                          "c initialization@401100\n"
                          "c TForm1.Paint@401120\n"
                          "c Go@401400\n"
                          "10@401100\n11@401110\n20@401120\n"
                          "entry@0\n");
}

TEST(TdsFile, AlignedSymbolsServeWhenTheGlobalOnesHoldNoProcedure) {
    Td32Writer w;
    w.module("Main", {{1, 0x0, 0x100}});
    w.symbols(0x129, {{0x202, 1, 0x10, "Data"}});
    w.symbols(0x125, {{0x204, 1, 0x20, "Local"}, {0x205, 1, 0x40, "Global"}});
    TMapFile map = boundedMap();
    ASSERT_TRUE(ReadTd32Data(map, w.build("FB0A"), {}));
    // The global block holds only a 0x202 record, so both aligned records become publics.
    // 0x401041, one past Global's start, still resolves to Global.
    EXPECT_EQ(map.publics().size(), 2u);
    EXPECT_EQ(map.FindPublic(0x401041).name, "Global");
}

// With two code sections, segment 2 is code placed the constructor's offset after the first
// and 3 is data; with one, 2 is data and 3 nothing.
TEST(TdsFile, SegmentCountPlacesTheRecords) {
    Td32Writer w;
    w.module("Far", {{2, 0x20, 0x10}, {3, 0x8, 0x4}});
    w.sourceModule("Far.pas", {{2, {{0x20, 7}}}});
    w.symbols(0x129, {{0x205, 2, 0x20, "FarProc"}});
    const std::string td32 = w.build();
    TMapFile three = boundedMap();
    ASSERT_TRUE(ReadTd32Data(three, td32, {3, 0x1000}));
    EXPECT_EQ(shape(three), "C Far@402020+10\nD Far@404008+4\nc FarProc@402020\n7@402020\n"
                            "entry@0\n");
    TMapFile two = boundedMap();
    ASSERT_TRUE(ReadTd32Data(two, td32, {2, 0}));
    EXPECT_EQ(shape(two), "D Far@404020+10\nentry@0\n");
}

TEST(TdsFile, FollowsThePeDebugDirectory) {
    const std::string td32 = sampleWriter().build();
    const std::string image = peImageWithTd32(td32);
    EXPECT_EQ(PeImageTd32Data(image), td32);
    EXPECT_TRUE(PeImageTd32Data(td32).empty());
    std::string noDebug = image;
    // With the PE header at 0x40, this is the debug data directory's address: entry 6, after 24
    // bytes of signature and file header and 96 bytes of PE32 optional header.
    set32(noDebug, 0x40 + 24 + 96 + 6 * 8, 0x9000); // the directory lies in no section
    EXPECT_TRUE(PeImageTd32Data(noDebug).empty());
    EXPECT_TRUE(PeImageTd32Data(image.substr(0, 0x100)).empty());
}

std::uint32_t field32(const std::string& f, std::size_t at) {
    // The top byte is widened to uint32 before the 24-bit shift so the shift does not reach int's
    // sign bit.
    return static_cast<unsigned char>(f[at]) | static_cast<unsigned char>(f[at + 1]) << 8 |
           static_cast<unsigned char>(f[at + 2]) << 16 |
           std::uint32_t{static_cast<unsigned char>(f[at + 3])} << 24;
}

void set16(std::string& f, std::size_t at, std::uint16_t v) {
    f[at] = static_cast<char>(v & 0xFF);
    f[at + 1] = static_cast<char>(v >> 8);
}

// Where the first subsection of a type starts.
std::size_t subsection(const std::string& f, std::uint16_t type) {
    // The directory offset is at byte 4, and its entry count is at directory+4. Entries are 12
    // bytes each, starting at directory+16, with the type in the low 16 bits of the first field
    // and the offset in the second. 0 is returned when there is no such entry.
    const std::uint32_t directory = field32(f, 4);
    for (std::uint32_t i = 0; i < field32(f, directory + 4); ++i) {
        const std::size_t entry = directory + 16 + 12 * i;
        if ((field32(f, entry) & 0xFFFF) == type) {
            return field32(f, entry + 4);
        }
    }
    return 0;
}

// A source module whose thousand files all name one file entry, whose thousand tables all
// name one table of a hundred lines: a few kilobytes that would add a hundred million lines.
std::string sharedLineTables() {
    std::string s;
    put16(s, 1000);
    put16(s, 0);
    for (int i = 0; i < 1000; ++i) {
        // 4004 = 4 header bytes + 1000 four-byte offsets, which is where the single file entry
        // begins.
        put32(s, 4004);
    }
    put16(s, 1000);
    put32(s, 0);
    for (int i = 0; i < 1000; ++i) {
        // 8010 = 4004 + 2 + 4 + 4000, which is where the single line table begins.
        put32(s, 8010);
    }
    put16(s, 1);
    put16(s, 100);
    // 600 bytes fill the 100 pairs at 6 bytes each.
    s.append(600, '\1');
    Td32Writer w;
    w.add(0x127, s);
    return w.build();
}

TEST(TdsFile, RefusesDamagedData) {
    const std::string good = sampleWriter().build();
    const std::size_t directory = field32(good, 4);
    const auto changed = [&](auto change) {
        std::string f = good;
        change(f);
        return f;
    };
    const std::size_t names = subsection(good, 0x130);
    const std::size_t source = subsection(good, 0x127);
    // file is the source module's first file entry. table is that entry's first line table, whose
    // pair count sits at table+2.
    const std::size_t file = source + field32(good, source + 4);
    const std::size_t table = source + field32(good, file + 6);
    const struct {
        const char* what;
        std::string data;
    } cases[] = {
        {"empty", ""},
        {"signature", changed([](std::string& f) { f[3] = '8'; })},
        {"directory past the end", changed([](std::string& f) { set32(f, 4, f.size()); })},
        {"no directory", changed([](std::string& f) { set32(f, 4, 0); })},
        {"entry size", changed([&](std::string& f) { set16(f, directory + 2, 8); })},
        {"entry count", changed([&](std::string& f) { set32(f, directory + 4, 0x0FFFFFFF); })},
        {"subsection past the end",
         changed([&](std::string& f) { set32(f, directory + 16 + 8, 0xFFFFFFF0); })},
        {"subsections overlapping", changed([&](std::string& f) {
             // The second entry is made to start at the first subsection and run to the file end,
             // so the two overlap.
             const std::uint32_t first = field32(f, directory + 16 + 4);
             set32(f, directory + 16 + 12 + 4, first);
             set32(f, directory + 16 + 12 + 8, static_cast<std::uint32_t>(f.size()) - first);
         })},
        {"name count", changed([&](std::string& f) { set32(f, names, 0xFFFFFFFF); })},
        {"one name more than stored",
         changed([&](std::string& f) { set32(f, names, field32(f, names) + 1); })},
        {"module segments",
         changed([&](std::string& f) { set16(f, subsection(f, 0x120) + 4, 0xFFFF); })},
        {"source file past the end",
         changed([&](std::string& f) { set32(f, source + 4, 0xFFFFFFF0); })},
        {"line pairs", changed([&](std::string& f) { set16(f, table + 2, 0xFFFF); })},
        {"symbol length",
         changed([&](std::string& f) { set16(f, subsection(f, 0x129) + 32, 0xFFFF); })},
        {"line tables shared", sharedLineTables()},
    };
    for (const auto& c : cases) {
        TMapFile map = boundedMap();
        EXPECT_FALSE(ReadTd32Data(map, c.data, {})) << c.what;
    }
    // A directory that names itself as the next one is read once.
    TMapFile map = boundedMap();
    EXPECT_TRUE(ReadTd32Data(
        map, changed([&](std::string& f) { set32(f, directory + 8, directory); }), {}));
    // 3 matches the three procedures the undamaged sample yields.
    EXPECT_EQ(map.publics().size(), 3u);
}

void writeFile(const std::string& path, const std::string& bytes, std::int64_t seconds) {
    std::ofstream(path, std::ios::binary) << bytes;
    // Access and modification times are both set to the given second count, so the test controls
    // the comparison.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The ".tds" comes before the ".map" unless the map was written on a later day.
TEST(TdsFile, ComesBeforeTheMapUnlessTheMapIsFromALaterDay) {
    QTemporaryDir dir;
    const std::string module = dir.filePath("prog.exe").toStdString();
    // A multiple of 86400, so +60 and +80000 fall on the same day and +86400 on the next.
    const std::int64_t day = 20000 * 86400;
    writeFile(dir.filePath("prog.tds").toStdString(), peImageWithTd32(sampleWriter().build()),
              day + 60);
    const std::string mapText = "Publics by Value\r\n 0001:00000120       FromMap\r\n";
    const auto publicAt0x125 = [&](bool noTds) {
        // Both files have a public at segment 1, offset 0x120, so 0x125 resolves to whichever file
        // was read.
        return TMapFile(true, module, 0, false, noTds).FindPublic(0x125).name;
    };
    writeFile(dir.filePath("prog.map").toStdString(), mapText, day + 80000);
    EXPECT_EQ(publicAt0x125(false), "TForm1.Paint");
    EXPECT_EQ(publicAt0x125(true), "FromMap");
    writeFile(dir.filePath("prog.map").toStdString(), mapText, day + 86400);
    EXPECT_EQ(publicAt0x125(false), "FromMap");
    TMapFile skipped = boundedMap();
    // ReadTdsFile also declines while the map is from a later day.
    EXPECT_FALSE(ReadTdsFile(skipped, module, {}));
}

} // namespace
