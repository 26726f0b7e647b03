/*
 * Tests the map-file lookup layer on two levels. Tables are first built by hand with addSegment,
 * addPublic and addLine, sealed with finishLoading or setValid, and then queried through
 * FindPublic, FindLine, FindSegment, FunctionFirstLine and FindPublicInUnit. One test compares
 * every answer on random tables with a plain linear scan. The later tests go through the
 * process-wide cache returned by FindMapFile, which must resolve the running program and libc to
 * real names and lines. A held map stays usable after ClearMapCache, and an address outside every
 * module gives an invalid map.
 */
#include "crashreport/toolkit/maps/MapFile.h"

#include "OutsideTools.h"
#include "crashreport/toolkit/process/ModuleInfo.h"

#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

// A loaded map of its own: code at 0x1000..codeEnd, no module.
TMapFile codeMap(std::uintptr_t codeEnd) {
    // There is no module file to load, so the bounds are set directly and the map is marked valid
    // by hand; callers still add tables and call finishLoading.
    TMapFile map;
    map.setCodeBounds(0x1000, codeEnd);
    map.setValid(true);
    return map;
}

// What every lookup must answer: the last record at or below the address, the last one only
// up to the code end.
template <typename T>
const T* linearCover(const std::vector<T>& records, std::uintptr_t address, std::uintptr_t end,
                     std::uintptr_t (*key)(const T&)) {
    // Every record is scanned with no early stop, so the pointer ends on the last record whose key
    // is at or below the address. Among equal keys the later record wins, and the lookups under
    // test are held to that rule.
    const T* found = nullptr;
    for (const T& r : records) {
        if (key(r) <= address) {
            found = &r;
        }
    }
    // Only the final record is cut off by the code end, and an end of 0 means no cut-off. For
    // example, with n = 3 the end is 0x1078, so an address of 0x1080 beyond the last public
    // expects no match.
    if (found == &records.back() && end != 0 && address >= end) {
        return nullptr;
    }
    return found;
}

TEST(MapFile, LookupsAgreeWithLinearSearchOnRandomTables) {
    // The fixed seed makes a failing table repeat on every run.
    std::mt19937 random(7);
    // Zero records checks that every lookup fails on empty tables; the small counts exercise the
    // first and last element of the search.
    for (const std::size_t n : {0u, 1u, 2u, 3u, 17u, 300u}) {
        // The first end value means no bound. The second value places the end 40 bytes per record
        // above the start, near the last random address, so lookups fall on both sides of it.
        for (const std::uintptr_t codeEnd : {std::uintptr_t{0}, std::uintptr_t{0x1000 + 40 * n}}) {
            TMapFile map = codeMap(codeEnd);
            std::uintptr_t address = 0x1000;
            for (std::size_t i = 0; i < n; ++i) {
                // About a quarter of the steps add nothing, which gives duplicate addresses. Only
                // the other steps draw a second random number.
                address += random() % 4 == 0 ? 0 : random() % 60; // duplicates too
                map.addPublic(true, "p" + std::to_string(i), address, false);
                map.addLine(static_cast<std::int32_t>(i + 1), address, false);
            }
            // A single segment covers every record with 100 bytes to spare, so a line lookup can
            // fail only for addresses before it.
            map.addSegment(true, false, 0x1000, 50 * n + 100, "unit.cpp", false, false);
            map.finishLoading();
            // The scan starts 16 bytes below the code start, where nothing can match, and runs
            // past the code end bound so that the cut-off on the last record is hit.
            for (std::uintptr_t a = 0xff0; a < 0x1000 + 50 * n + 20; ++a) {
                // With no records the expected answer is none. In that case linearCover is not
                // called at all, since it reads records.back().
                const TMfPublic* want =
                    n ? linearCover<TMfPublic>(map.publics(), a, codeEnd,
                                               [](const TMfPublic& p) { return p.address; })
                      : nullptr;
                const TMfPublic got = map.FindPublic(a);
                ASSERT_EQ(got.inUse, want != nullptr) << "n=" << n << " a=" << a;
                if (want) {
                    ASSERT_EQ(got.name, want->name) << "n=" << n << " a=" << a;
                }
                std::uintptr_t next = 0;
                const std::int32_t line = map.FindLine(a, next);
                const bool inSegment = a >= 0x1000 && a < 0x1000 + 50 * n + 100;
                // A line is expected exactly where a public is expected and the address lies in
                // the segment, because each line shares its public's address and is cut by the
                // same code end.
                ASSERT_EQ(line, want && inSegment ? std::stoi(want->name.substr(1)) + 1 : 0)
                    << "n=" << n << " a=" << a;
            }
        }
    }
}

TEST(MapFile, SegmentsKeepClassOrderAndMergeNeighbours) {
    TMapFile map;
    map.setCodeBounds(0x1000, 0x9000);
    map.setDataBounds(0x20000, 0x30000);
    map.addSegment(true, true, 0x100, 0x10, "B.pas", true, true);
    map.addSegment(true, true, 0x110, 0x20, "B.pas", true, true); // joins the B before it
    map.addSegment(false, true, 0x0, 0x40, "Data", true, true);
    map.addSegment(true, true, 0x0, 0x10, "A.DPR", true, true);
    map.setValid(true);
    // The two B pieces have become one segment. Code comes before data, and the code segments are
    // ordered by start even though A was added after B.
    ASSERT_EQ(map.segments().size(), 3u);
    // The file ending is dropped from stored names, whatever its case.
    EXPECT_EQ(map.segments()[0].name, "A");
    EXPECT_EQ(map.segments()[1].name, "B");
    // The merged length is 0x10 + 0x20 = 0x30.
    EXPECT_EQ(map.segments()[1].length, 0x30u);
    EXPECT_EQ(map.segments()[2].name, "Data");
    // Offsets are relative to the code start. B therefore runs from 0x1100 for 0x30 bytes, 0x112f
    // is its last byte, and 0x1130 lies in no segment.
    EXPECT_EQ(map.FindSegment(true, 0x112f).name, "B");
    EXPECT_FALSE(map.FindSegment(true, 0x1130).inUse);
    // Data offsets count from the data start 0x20000. The same address looked up as code finds
    // nothing, so the class is part of the lookup.
    EXPECT_EQ(map.FindSegment(false, 0x20010).name, "Data");
    EXPECT_FALSE(map.FindSegment(true, 0x20010).inUse);

    TMapFile codeOnly(false, {}, 0, true, true);
    // Data entries added to this map are not kept, as the two empty tables below show.
    codeOnly.addSegment(false, false, 0x20000, 4, "Data", false, false);
    codeOnly.addPublic(false, "Counter", 0x20000, false);
    EXPECT_TRUE(codeOnly.segments().empty());
    EXPECT_TRUE(codeOnly.publics().empty());
}

TEST(MapFile, CompactingJoinsUnitsAndKeepsGapsWhenAsked) {
    for (const bool gapMode : {false, true}) {
        TMapFile map;
        map.addSegment(true, false, 0x100, 0x10, "a.cpp", false, false);
        map.addSegment(true, false, 0x100, 0x08, "dup.cpp", false, false); // same start
        map.addSegment(true, false, 0x120, 0x10, "a.cpp", false, false);   // after a gap
        map.addSegment(true, false, 0x130, 0x10, "b.cpp", false, false);
        map.addSegment(true, false, 0x140, 0, "empty.cpp", false, false);
        map.addSegment(true, false, 0x150, 0x10, "c.cpp", false, false);
        map.sortSegments();
        map.compactSegments(gapMode);
        std::ostringstream shape;
        for (const TMfSegment& s : map.segments()) {
            shape << s.name << "@" << std::hex << s.start << "+" << s.length << " ";
        }
        // In both modes the segment that repeats a start and the zero-length segment disappear.
        // Without gap mode the two a.cpp pieces join across the gap into 0x100 + 0x30. With gap
        // mode they stay apart.
        EXPECT_EQ(shape.str(), gapMode ? "a.cpp@100+10 a.cpp@120+10 b.cpp@130+10 c.cpp@150+10 "
                                       : "a.cpp@100+30 b.cpp@130+10 c.cpp@150+10 ")
            << gapMode;
    }
}

// Publics come back in address order, not in the order they were added.
TEST(MapFile, PublicsLoseTheirOwnUnitAndSkipTypeInfo) {
    TMapFile map = codeMap(0x2000);
    map.addSegment(true, false, 0x1000, 0x100, "Main", false, false);
    map.addPublic(true, "Main.Run", 0x1010, false);
    map.addPublic(true, "Other.Help", 0x1020, false);
    map.addPublic(true, "Main", 0x1000, false);
    map.addPublic(true, "@$xp$Type", 0x1030, false);
    map.addPublic(true, "MainEx", 0x1040, false);
    map.finishLoading();
    std::vector<std::string> names;
    for (const TMfPublic& p : map.publics()) {
        names.push_back(p.name);
    }
    // "Main.Run" loses its own unit's prefix and "Other.Help" keeps its prefix. The bare unit name
    // "Main" becomes "initialization" and the "@$xp$" type-info entry is gone. "MainEx" stays
    // whole because no dot follows the unit name.
    EXPECT_EQ(names, (std::vector<std::string>{"initialization", "Run", "Other.Help", "MainEx"}));
}

TEST(MapFile, LineOfAnotherSegmentIsNoLine) {
    TMapFile map = codeMap(0x3000);
    map.addSegment(true, false, 0x1000, 0x100, "a.cpp", false, false);
    map.addSegment(true, false, 0x1200, 0x100, "b.cpp", false, false, true);
    map.addLine(10, 0x1000, true);
    map.addLine(9, 0x1000, true); // not above the last one: dropped
    map.addLine(11, 0x1080, true);
    std::uintptr_t next = 0;
    EXPECT_EQ(map.FindLine(0x1090, next), 11);
    EXPECT_EQ(next, 0x1091u); // the last record: the address + 1
    EXPECT_EQ(map.FindLine(0x1010, next), 10);
    // Before the last record, next is the address of the following line record.
    EXPECT_EQ(next, 0x1080u);
    EXPECT_EQ(map.FindLine(0x1210, next), 0); // the line lies in a.cpp

    TMapFile noTable = codeMap(0x3000);
    noTable.addSegment(true, false, 0x1000, 0x100, "a.cpp", false, false, true);
    noTable.addSegment(true, false, 0x1200, 0x100, "b.cpp", false, false);
    // With no line records at all, an address in the segment flagged by the extra addSegment
    // argument gives -1, while one in the unflagged segment gives 0.
    EXPECT_EQ(noTable.FindLine(0x1010, next), -1);
    EXPECT_EQ(noTable.FindLine(0x1210, next), 0);
}

// A function whose first instruction is not its first line (a helper defined above it and put
// in place), with code of a header in the middle, and the next function after it.
TEST(MapFile, FunctionFirstLineIsItsSmallestLineInItsOwnUnit) {
    TMapFile map = codeMap(0x3000);
    map.addSegment(true, false, 0x1000, 0x40, "view.cpp", false, false);
    map.addSegment(true, false, 0x1040, 0x20, "vector.h", false, false);
    map.addSegment(true, false, 0x1060, 0x60, "view.cpp", false, false);
    map.addPublic(true, "draw", 0x1000, false);
    map.addPublic(true, "next", 0x1080, false);
    for (const auto& [line, address] : {std::pair{40, 0x1000},
                                        {12, 0x1010},
                                        {43, 0x1020},
                                        {310, 0x1040},
                                        {47, 0x1060},
                                        {5, 0x1080}}) {
        map.addLine(line, address, true);
    }
    map.finishLoading();
    const struct {
        std::uintptr_t address;
        std::int32_t firstLine;
    } cases[] = {
        {0x1004, 12}, {0x1014, 12}, {0x1024, 12}, {0x1064, 12}, // never above the line itself
        {0x1044, 0},                                            // the header's line
    };
    for (const auto& c : cases) {
        EXPECT_EQ(map.FunctionFirstLine(0x1000, c.address), c.firstLine) << std::hex << c.address;
    }
    EXPECT_EQ(map.FunctionFirstLine(0x1080, 0x1084), 5); // the next function's own lines only
    EXPECT_EQ(map.FunctionFirstLine(0x1000, 0x2000), 0); // no unit there
}

TEST(MapFile, PublicInUnitTriesSourceEndings) {
    TMapFile map = codeMap(0x3000);
    map.addSegment(true, false, 0x1000, 0x100, "image.cpp", false, false);
    map.addSegment(true, false, 0x1100, 0x100, "Tools.H", false, false);
    map.addPublic(true, "Blend", 0x1010, false);
    map.addPublic(true, "Scale", 0x1110, false);
    map.finishLoading();
    // Unit names match without their ending and regardless of case. With the third argument true
    // the public name must match exactly, so "blend" fails there while "Scale" succeeds.
    EXPECT_EQ(map.FindPublicInUnit(true, "image", false, "blend"), 0x1010u);
    EXPECT_EQ(map.FindPublicInUnit(true, "image", true, "blend"), 0u);
    EXPECT_EQ(map.FindPublicInUnit(true, "tools", true, "Scale"), 0x1110u);
    // A unit given with an ending other than its own is not found, and a code public is not found
    // when data is asked for.
    EXPECT_EQ(map.FindPublicInUnit(true, "image.c", false, "Blend"), 0u);
    EXPECT_EQ(map.FindPublicInUnit(false, "image", false, "Blend"), 0u);
}

TEST(MapFile, FileExtensionOnlyOfTheFilePart) {
    // Dots in directory names are not taken as the start of an extension.
    EXPECT_EQ(ReplaceFileExtension("/opt/t-3000.1/tamberly", ".map"), "/opt/t-3000.1/tamberly.map");
    EXPECT_EQ(ReplaceFileExtension("/opt/x/prog.exe", ".qel"), "/opt/x/prog.qel");
    EXPECT_EQ(ReplaceFileExtension("prog", ".map"), "prog.map");
}

// This records the line just above the probe, so the line reported for the probe's body can be
// checked to lie within the next three lines. Marking the probe noinline keeps it at its own
// address.
constexpr int kProbeLine = __LINE__;
__attribute__((noinline)) int mapProbeFunction(int value) {
    return value * 3 + 1;
}

TEST(MapFile, OwnProgramNamesItsFunctionsThroughTheCache) {
    const auto probe = reinterpret_cast<std::uintptr_t>(&mapProbeFunction);
    const TMapFilePtr map = FindMapFile(probe);
    ASSERT_TRUE(map->valid());
    // Address 0 selects the main program, and its map is the same cached object the probe's lookup
    // returned.
    EXPECT_EQ(FindMapFile(0), map); // the program's map, kept once
    EXPECT_NE(map->buildId(), 0u);

    std::string text;
    AddressToSymbolName(probe, text);
    // The text is the unit name, a dot and the demangled name. It is produced only for a
    // function's exact start, as the empty result for probe + 1 shows.
    EXPECT_EQ(text, "MapFileTest.cpp.(anonymous namespace)::mapProbeFunction");
    AddressToSymbolName(probe + 1, text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(map->FindPublic(probe + 1).address, probe);

    std::string module, unit, name;
    std::int32_t line = 0;
    std::uintptr_t start = 0;
    ASSERT_TRUE(GetAddressInfo(probe + 4, module, unit, line, start, name));
    EXPECT_EQ(module, MainProgramModule().fileName);
    EXPECT_EQ(unit, "MapFileTest.cpp");
    EXPECT_EQ(line, outsideLineOf(probe + 4));
    EXPECT_TRUE(line > kProbeLine && line <= kProbeLine + 3) << line;
    EXPECT_EQ(start, probe);

    std::int32_t cachedLine = 0;
    std::uintptr_t lineAddress = 0, nextLine = 0;
    AddressToLineCached(probe, cachedLine, lineAddress, nextLine);
    EXPECT_EQ(cachedLine, outsideLineOf(probe));
    const std::uintptr_t keptAddress = lineAddress;
    // Inside the already known line the cached line start is returned again, and the next line
    // lies beyond the probe.
    AddressToLineCached(probe + 1, cachedLine, lineAddress, nextLine);
    EXPECT_EQ(lineAddress, keptAddress); // still inside the known line
    EXPECT_GT(nextLine, probe);
}

TEST(MapFile, LibraryFunctionsGetTheirElfNames) {
    const auto address = reinterpret_cast<std::uintptr_t>(&::getppid);
    const TMapFilePtr map = FindMapFile(address);
    ASSERT_TRUE(map->valid());
    const TMfPublic p = map->FindPublic(address);
    EXPECT_EQ(p.address, address);
    TModuleInfo module;
    ASSERT_TRUE(FindModuleOfAddress(address, module));
    // The names the library's own table gives that address.
    std::istringstream lines(
        runTool("nm", {"-D", "--defined-only", QString::fromStdString(module.fileName)}));
    std::set<std::string> names;
    std::string value, type, name;
    while (lines >> value >> type >> name) {
        // The nm values are offsets into the library, so the load handle is subtracted from the
        // address. Any version suffix after '@' is cut off before comparing.
        if (std::stoull(value, nullptr, 16) == address - module.handle) {
            names.insert(name.substr(0, name.find('@')));
        }
    }
    // A separate debug file may name the same code by an internal alias.
    EXPECT_TRUE(names.count(p.name) || p.name.ends_with("getppid")) << p.name;
}

TEST(MapFile, MapsStayAliveWhileAHolderUsesThem) {
    const TMapFilePtr held = FindMapFile(0);
    ASSERT_TRUE(held->valid());
    // Clearing the cache must not free a map that a shared pointer still holds. The next lookup
    // builds a new map and caches that one in turn.
    ClearMapCache();
    const TMapFilePtr fresh = FindMapFile(0);
    EXPECT_NE(held, fresh);
    EXPECT_EQ(held->publics().size(), fresh->publics().size());
    EXPECT_EQ(FindMapFile(0), fresh);
}

TEST(MapFile, UnknownAddressGivesAnInvalidMap) {
    int onTheStack = 0;
    const TMapFilePtr map = FindMapFile(reinterpret_cast<std::uintptr_t>(&onTheStack));
    EXPECT_FALSE(map->valid());
    // The text is preset so that the test can see it being cleared for an address outside every
    // module.
    std::string text = "x";
    AddressToSymbolName(reinterpret_cast<std::uintptr_t>(&onTheStack), text);
    EXPECT_EQ(text, "");
}

} // namespace
