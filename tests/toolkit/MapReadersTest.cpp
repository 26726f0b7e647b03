/*
 * Tests the readers that fill a TMapFile from outside formats: the linker's text map through
 * ReadMapText and the binary container built by EncodeMapTables and WrapMapContainer and read by
 * ReadBinaryMap. Results are compared as text through shape(), which lists segments, publics,
 * lines and the entry point. The container tests cover both versions and the optional four-byte
 * entry point. They also cover the minimal form with generated names and an identity string, the
 * build-id check, fast refusal of damaged input, and which companion file beside a program is
 * used.
 */
#include "crashreport/toolkit/maps/MapReaders.h"

#include "MapShape.h"
#include "MapWriter.h"
#include "crashreport/toolkit/files/ByteOrder.h"
#include "crashreport/toolkit/maps/MapFile.h"

#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <regex>

namespace {

std::string readFixture(const std::string& name) {
    std::ifstream in(std::string(TAMBERLY_TEST_DATA "/debugmap/") + name, std::ios::binary);
    // A missing fixture reads as an empty string, which the test turns into a failure.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MapText, ColumnsUnitsPublicsLinesAndEntryPoint) {
    const std::string crlf = readFixture("sample.map");
    ASSERT_FALSE(crlf.empty());
    // The same map with LF endings, so the reader must accept both line endings.
    const std::string lf = std::regex_replace(crlf, std::regex("\r\n"), "\n");
    for (const std::string& text : {crlf, lf}) {
        TMapFile map = boundedMap();
        ASSERT_TRUE(ReadMapText(map, text));
        map.finishLoading();
        // Segment 2 is code placed after the first code section rounded up to 4 KB; the
        // detailed line of 72 characters does not count.
        EXPECT_EQ(shape(map), "C System@401000+100\n"
                              "C Main@401100+200\n"
                              "C Unit2@403000+80\n"
                              "D Main@404000+40\n"
                              "c @Start@401000\n"
                              "c initialization@401100\n"
                              "c TForm.Paint@401120\n"
                              "c Other.Helper@401180\n"
                              "c MainEx.Go@401190\n"
                              "c Go@403010\n"
                              "d Counter@404010\n"
                              "10@401100\n11@401110\n20@401120\n21@401130\n5@403010\n"
                              "entry@401004\n");
        // FindLine answers only on a valid map, and with no module file behind it the flag is set
        // by hand.
        map.setValid(true);
        std::uintptr_t next = 0;
        EXPECT_EQ(map.FindLine(0x401125, next), 20);
        EXPECT_EQ(map.FindLine(0x403011, next), 5);
    }
}

TEST(MapText, DataSegmentNumberOutsideTwoToNineCountsAsTwo) {
    const std::string text =
        " Start         Length     Name                   Class\r\n"
        " 0001:00401000 00001000H .text                   CODE\r\n"
        " 000C:00404000 00000200H .data                   DATA\r\n"
        "\r\n"
        "Detailed map of segments\r\n"
        " 0002:00000000 00000040 C=DATA     S=.data    G=DGROUP   M=Vars     ALIGN=4\r\n"
        "Publics by Value\r\n"
        " 0002:00000008       Vars.Count\r\n"
        "Line numbers for Vars(Vars.pas) segment .data\r\n"
        "\r\n"
        "     7 0002:00000008\r\n";
    TMapFile map = boundedMap();
    ASSERT_TRUE(ReadMapText(map, text));
    // Segment number 0x0C is treated as 2, so the detailed segment and the public land at the
    // .data start 0x404000. The Vars prefix is dropped as the public's own unit, and the line
    // record in the data segment does not appear.
    EXPECT_EQ(shape(map), "D Vars@404000+40\nd Count@404008\nentry@0\n");
    TMapFile empty;
    // Empty text is refused.
    EXPECT_FALSE(ReadMapText(empty, ""));
}

// A map with every kind of step: long and short address gaps, lines that go back.
TMapFile sampleTables(std::uintptr_t codeStart) {
    TMapFile map;
    map.setCodeBounds(codeStart, codeStart + 0x100000);
    // The first segment carries the lines flag and the second a 300-character name. This lets the
    // round trip check both the flag and the 255-byte cut.
    map.addSegment(true, true, 0x0, 0x2000, "main.cpp", false, false, true);
    map.addSegment(true, true, 0x2000, 0x9000, std::string(300, 'u'), false, false);
    // Publics are given relative to the code start, while lines below are given as absolute
    // addresses.
    map.addPublic(true, "main", 0x10);
    map.addPublic(true, "Blend::apply", 0x40);
    map.addPublic(true, "far", 0x8000);
    map.addLine(12, codeStart + 0x10, false);
    map.addLine(13, codeStart + 0x14, false);
    map.addLine(400, codeStart + 0x40, false);
    map.addLine(2, codeStart + 0x8000, false);
    return map;
}

std::string container(const std::string& tables, std::uint32_t version, std::uint32_t flags = 0,
                      std::uint32_t id1 = 0, std::uint32_t id2 = 0) {
    return WrapMapContainer(tables, version, id1, id2, flags);
}

TEST(MapContainer, RoundTripsInBothVersions) {
    TMapFile written = sampleTables(0x1000);
    written.setEntryPoint(0x1000 + 0x24);
    const std::string tables = EncodeMapTables(written);
    for (const std::uint32_t version : {2u, 3u}) {
        TMapFile read;
        read.setCodeBounds(0x500000, 0x600000);
        // The stored tables are relative to the code start. Read into a map based at 0x500000,
        // they must match the same tables built there, and the entry 0x1024 becomes 0x500024.
        ASSERT_TRUE(ReadBinaryMap(read, container(tables, version))) << version;
        read.finishLoading();
        TMapFile expected = sampleTables(0x500000);
        expected.setEntryPoint(0x500024);
        expected.finishLoading();
        std::string names = shape(expected);
        // Short strings keep 255 bytes of a longer name.
        names.replace(names.find(std::string(300, 'u')), 300, std::string(255, 'u'));
        EXPECT_EQ(shape(read), names) << version;
        EXPECT_TRUE(read.segments()[0].hasLines);
        EXPECT_FALSE(read.segments()[1].hasLines);
    }
}

TEST(MapContainer, EntryPointOnlyFromExactlyFourTrailingBytes) {
    const std::string tables = EncodeMapTables(sampleTables(0));
    // A tail of four bytes sets the entry point. Three or five bytes leave it at 0 without failing
    // the read.
    for (const auto& [tail, entry] : std::vector<std::pair<std::string, std::uintptr_t>>{
             {std::string("\x20\x01\x00\x00", 4), 0x120},
             {std::string("\x20\x01\x00", 3), 0},
             {std::string("\x20\x01\x00\x00\x00", 5), 0}}) {
        TMapFile read;
        ASSERT_TRUE(ReadBinaryMap(read, container(tables + tail, 3))) << tail.size();
        EXPECT_EQ(read.entryPoint(), entry) << tail.size();
    }
}

std::string u32(std::uint32_t value) {
    std::string bytes(4, '\0');
    // This writes the value little-endian into four bytes.
    storeLittle32(reinterpret_cast<unsigned char*>(bytes.data()), value);
    return bytes;
}

TEST(MapContainer, MinimalMapsUseGeneratedNamesAndTheirIdentity) {
    // No names stored: two segments, three publics (0x10, +0x30, +0x7fc0), no lines.
    const std::string tables = u32(2) + u32(0) + u32(0x2000) + '\1' + u32(0x2000) + u32(0x9000) +
                               '\0' + u32(3) + u32(0x10) + '\x30' + '\x80' + u32(0x7fc0) + u32(0);
    const std::string minimal = container(tables, 3, kMapFlagMinimal, 0x11223344, 0x55667788);
    TMapFile read;
    // The identity text is built from the container size and the two id values. The reader
    // compares against it, so it must be set before reading.
    read.setMinimalId(MapContainerIdText(minimal.size(), 0x11223344, 0x55667788));
    EXPECT_EQ(read.minimalId().size(), 31u);
    ASSERT_TRUE(ReadBinaryMap(read, minimal));
    read.finishLoading();
    EXPECT_EQ(read.segments()[1].name, "segment%1");
    EXPECT_EQ(read.publics()[2].name, "public%2");
    // The deltas add up to 0x10 + 0x30 + 0x7fc0 = 0x8000. Names that are not stored are generated
    // from the index.
    EXPECT_EQ(read.publics()[2].address, 0x8000u);

    TMapFile other;
    other.setMinimalId(MapContainerIdText(minimal.size(), 0x11223344, 0x55667789));
    // Ids that differ only in the last value give another identity, so the same container is
    // refused.
    EXPECT_FALSE(ReadBinaryMap(other, minimal));
}

TEST(MapContainer, ContainerOfAnotherBuildIsRefused) {
    const std::string tables = EncodeMapTables(sampleTables(0));
    TMapFile image;
    image.setBuildId(0x0102030405060708);
    // The 64-bit build id must equal the two 32-bit ids taken as high and low halves. A difference
    // in the low half alone is refused.
    EXPECT_FALSE(ReadBinaryMap(image, container(tables, 3, 0, 0x01020304, 0x05060709)));
    EXPECT_TRUE(ReadBinaryMap(image, container(tables, 3, 0, 0x01020304, 0x05060708)));
}

TEST(MapContainer, DamagedContainersAreRefusedQuickly) {
    const std::string good = container(EncodeMapTables(sampleTables(0)), 3);
    std::vector<std::string> damaged;
    // Every prefix shorter than 28 bytes is refused, so the header needs at least 28 bytes.
    for (std::size_t n = 0; n < 28; ++n) {
        damaged.push_back(good.substr(0, n)); // short headers
    }
    damaged.push_back(good.substr(0, good.size() - 1)); // payload cut
    std::string longPayload = good;
    // A payload length far past the data, written at offset 8, must be refused rather than
    // trusted.
    storeLittle32(reinterpret_cast<unsigned char*>(longPayload.data() + 8), 0x7fffffff);
    damaged.push_back(longPayload);
    std::string version4 = good;
    // Version 4 is refused because only versions 2 and 3 are read.
    version4[12] = 4;
    damaged.push_back(version4);
    std::string badMagic = good;
    badMagic[0] = 'X';
    damaged.push_back(badMagic);
    // Counts far beyond the bytes that follow, in each table.
    const std::string huge("\xff\xff\xff\x7f", 4);
    const std::string zero(4, '\0');
    // A huge count is placed in the segment, public and line table in turn, and the last case
    // holds one segment with nothing after it. Each must fail before any work scales with the
    // count.
    for (const std::string& tables : {huge + "x", zero + huge + "xx", zero + zero + huge + "xx",
                                      std::string("\x01\0\0\0", 4)}) {
        damaged.push_back(container(tables, 3));
    }
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        TMapFile map;
        EXPECT_FALSE(ReadBinaryMap(map, damaged[i])) << i;
        EXPECT_TRUE(map.publics().empty() && map.lines().empty()) << i;
    }
    // The one-second limit catches a reader that loops or allocates by the stored count before
    // noticing the missing bytes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(MapContainer, CompanionFilesAreFoundBesideTheProgram) {
    QTemporaryDir dir;
    const std::string program = dir.filePath("viewer").toStdString();
    const std::string tables = EncodeMapTables(sampleTables(0));
    std::ofstream(program + ".qel", std::ios::binary) << container(tables, 2);
    // With only the .qel beside the program, its tables are used.
    TMapFile fromQel(true, program, 0, false, true);
    EXPECT_TRUE(fromQel.valid());
    EXPECT_EQ(fromQel.FindPublic(0x41).name, "Blend::apply");

    std::ofstream(program + ".map", std::ios::binary) << "garbage\r\n";
    TMapFile fromMap(true, program, 0, false, true); // a readable map ends the search
    EXPECT_TRUE(fromMap.valid());
    // The map file is tried before the .qel. Text with no known sections still counts as read, so
    // the map is valid but holds no publics.
    EXPECT_TRUE(fromMap.publics().empty());

    TMapFile none(true, dir.filePath("other").toStdString(), 0, false, true);
    // With no companion file at all, the map stays invalid.
    EXPECT_FALSE(none.valid());
}

} // namespace
