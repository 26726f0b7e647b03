#include "crashreport/toolkit/maps/JdbgReader.h"

#include "DebugFileWriters.h"
#include "MapShape.h"
#include "crashreport/toolkit/maps/MapFile.h"

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace debugfiles;

TEST(JdbgNames, DecodesEveryEncoding) {
    const std::string longName(300, 'a');
    const struct {
        const char* what;
        std::string stored;
        std::string name;
    } cases[] = {
        // Byte 0 holds A and the low bits of B, as the format's table draws it.
        {"packed by hand", std::string("\x0B\x03\x00", 3), "AB"},
        {"packed digits, letters, underscore", jdbgPackedName("_9zZ0a"), "_9zZ0a"},
        {"packed with a leading @", jdbgPackedName("@Start"), "@Start"},
        {"XORed, AA kept", jdbgXorName("Sys.Unit \xAA-1"), "Sys.Unit \xAA-1"},
        {"packed, cut at 255", jdbgPackedName(longName), longName.substr(0, 255)},
        {"XORed, cut at 255", jdbgXorName(longName), longName.substr(0, 255)},
        {"@ counts in the 255", jdbgPackedName("@" + longName), "@" + longName.substr(0, 254)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeJdbgName(c.stored), c.name) << c.what;
    }
    // Names that run past the data.
    for (const std::string& cut : {std::string("\x0B\x03", 2), std::string("\1\xEB\xE8", 3),
                                   std::string("\2", 1), std::string()}) {
        EXPECT_EQ(DecodeJdbgName(cut), std::nullopt) << cut.size();
    }
}

// Units out of order (negative differences), publics qualified or not, one named like its
// unit, and lines.
std::string sampleJdbg(JdbgEncoding encoding) {
    return jdbgFile({{0x0, "System"}, {0x300, "Unit2"}, {0x100, "Main.pas"}},
                    {{0x0, "System", "Init"},
                     {0x100, "Main", ""},
                     {0x120, "Main.TForm1", "Click"},
                     {0x180, "Other", "Helper"},
                     {0x310, "Unit2", "Go"}},
                    {{0x100, 10}, {0x110, 11}, {0x120, 20}, {0x310, 5}}, encoding);
}

TEST(JdbgFile, FillsUnitsPublicsAndLinesInBothEncodings) {
    for (const JdbgEncoding encoding : {JdbgEncoding::Packed, JdbgEncoding::Xor}) {
        TMapFile map = boundedMap();
        ASSERT_TRUE(ReadJdbgMap(map, sampleJdbg(encoding)));
        // The last unit reaches to the end of the code.
        EXPECT_EQ(shape(map), "C System@401000+100\n"
                              "C Main@401100+200\n"
                              "C Unit2@401300+2d00\n"
                              "c Init@401000\n"
                              "c initialization@401100\n"
                              "c TForm1.Click@401120\n"
                              "c Other.Helper@401180\n"
                              "c Go@401310\n"
                              "10@401100\n11@401110\n20@401120\n5@401310\n"
                              "entry@0\n");
    }
}

// The file with a table appended and the header's field pointing at it.
std::string withTable(std::string file, std::size_t field, const std::string& table) {
    set32(file, 5 + 4 * field, static_cast<std::uint32_t>(file.size()));
    return file + table;
}

TEST(JdbgFile, RefusesDamagedFiles) {
    const std::string good = sampleJdbg(JdbgEncoding::Packed);
    const std::string end = jdbgValue(0x7FFFFFFF);
    std::string badSignature = good;
    badSignature[3] = 'X';
    std::string unitsPastEnd = good;
    set32(unitsPastEnd, 5, static_cast<std::uint32_t>(good.size()));
    std::string wordsPastEnd = good;
    set32(wordsPastEnd, 5 + 16, static_cast<std::uint32_t>(good.size()));
    // A unit whose name lies past the end, and one whose packed name has no end.
    const std::string farName = withTable(good, 0, jdbgValue(0) + jdbgValue(0x7FFFFF00) + end);
    std::string openName = withTable(good, 0, jdbgValue(0) + jdbgValue(1) + end) + "\x0B";
    set32(openName, 5 + 16, static_cast<std::uint32_t>(openName.size() - 1));
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"empty", ""},
        {"signature", badSignature},
        {"short header", good.substr(0, 30)},
        {"units offset past the end", unitsPastEnd},
        {"words offset past the end", wordsPastEnd},
        {"table without its end value", withTable(good, 3, jdbgValue(4) + jdbgValue(1))},
        {"number cut by the end", withTable(good, 3, "\x84")},
        {"number of six bytes", withTable(good, 3, "\xFF\xFF\xFF\xFF\xFF\x01" + end)},
        {"name past the end", farName},
        {"name without its end", openName},
    };
    for (const auto& c : cases) {
        TMapFile map = boundedMap();
        EXPECT_FALSE(ReadJdbgMap(map, c.file)) << c.what;
    }
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A ".jdbg" beside a module is read when nothing before it in the order is there; a ".map"
// comes first.
TEST(JdbgFile, IsTheLastSourceOfAMap) {
    QTemporaryDir dir;
    const std::string module = dir.filePath("prog").toStdString();
    writeFile(module + ".jdbg", sampleJdbg(JdbgEncoding::Packed));
    const TMapFile fromJdbg(true, module, 0, false, false);
    ASSERT_TRUE(fromJdbg.valid());
    EXPECT_EQ(fromJdbg.FindPublic(0x125).name, "TForm1.Click");

    writeFile(module + ".map", "Publics by Value\r\n 0001:00000120       FromMap\r\n");
    const TMapFile fromMap(true, module, 0, false, false);
    ASSERT_TRUE(fromMap.valid());
    EXPECT_EQ(fromMap.FindPublic(0x125).name, "FromMap");
}

} // namespace
