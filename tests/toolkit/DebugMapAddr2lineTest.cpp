#include "OutsideTools.h"
#include "crashreport/toolkit/maps/MapFile.h"
#include "crashreport/toolkit/process/ModuleInfo.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// The file of the line row that holds an address, as gdb reads the line table. addr2line
// sometimes names the including unit for a row of a header's template code.
std::string gdbLineFile(const std::string& program, std::uintptr_t address) {
    const std::string answer =
        runTool("gdb", {"-batch", "-nx", "-ex", QString("info line *0x%1").arg(address, 0, 16),
                        QString::fromStdString(program)});
    const std::size_t open = answer.find(" of \"");
    const std::size_t close = open == std::string::npos ? open : answer.find('"', open + 5);
    if (close == std::string::npos) {
        return {};
    }
    const std::string path = answer.substr(open + 5, close - open - 5);
    return path.substr(path.rfind('/') + 1);
}

struct CodeSymbol {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::string name; // demangled, with its parameters
};

// The program's sized code symbols, as nm lists them.
std::vector<CodeSymbol> codeSymbols(const std::string& program) {
    std::istringstream lines(
        runTool("nm", {"-S", "-C", "--defined-only", QString::fromStdString(program)}));
    std::vector<CodeSymbol> symbols;
    std::string line, value, size, type;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        if (words >> value >> size >> type && (type == "t" || type == "T" || type == "W")) {
            const std::uint64_t start = std::stoull(value, nullptr, 16);
            std::string name;
            std::getline(words >> std::ws, name);
            symbols.push_back({start, start + std::stoull(size, nullptr, 16), name});
        }
    }
    return symbols;
}

// The names nm gives the code at an address (aliases included); none when no symbol covers it.
std::vector<std::string> namesAt(const std::vector<CodeSymbol>& symbols, std::uint64_t address) {
    std::vector<std::string> names;
    for (const CodeSymbol& s : symbols) {
        if (address >= s.start && address < s.end) {
            names.push_back(s.name);
        }
    }
    return names;
}

// Ours is the demangled symbol without its parameters (and without blanks in the map's text).
// The debug information of an optimised build names template code in its own spelling, so the
// symbol table is the measure.
bool sameFunction(std::string ours, const std::vector<std::string>& theirs) {
    std::erase(ours, ' ');
    return std::any_of(theirs.begin(), theirs.end(), [&](std::string plain) {
        std::erase(plain, ' ');
        return plain.find(ours) != std::string::npos;
    });
}

TEST(DebugMapOutside, EveryMapSourceAgreesWithAddr2line) {
    const TModuleInfo self = MainProgramModule();
    const TMapFilePtr embedded = FindMapFile(0);
    ASSERT_TRUE(embedded->valid());
    const std::uintptr_t bias = self.handle;
    const std::uintptr_t codeVaddr = embedded->codeStart() - bias;

    // Maps read from the companion files carry addresses relative to the code.
    const std::string exe = self.fileName;
    const TMapFile text(true, exe, 0, false, true);
    QTemporaryDir dir;
    const QString copy = dir.filePath(QString::fromStdString(exe.substr(exe.rfind('/') + 1)));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(exe + ".qel"), copy + ".qel"));
    const TMapFile container(true, copy.toStdString(), 0, false, true);
    ASSERT_TRUE(text.valid());
    ASSERT_TRUE(container.valid());
    ASSERT_EQ(text.lines().size(), embedded->lines().size());

    // Points inside line rows spread over the whole program.
    std::vector<std::uintptr_t> samples;
    const auto& lines = embedded->lines();
    for (std::size_t k = 0; k < 80; ++k) {
        const std::size_t i = k * (lines.size() - 1) / 80;
        const std::uintptr_t next = lines[i + 1].address;
        samples.push_back(lines[i].address + (next - lines[i].address) / 2);
    }
    std::vector<std::uintptr_t> fileAddresses;
    for (const std::uintptr_t a : samples) {
        fileAddresses.push_back(a - bias);
    }
    const auto chains = addr2line(exe, fileAddresses);
    const auto symbols = codeSymbols(exe);
    ASSERT_EQ(chains.size(), samples.size());

    const std::pair<const TMapFile*, std::uintptr_t> sources[] = {
        {embedded.get(), 0}, {&text, bias + codeVaddr}, {&container, bias + codeVaddr}};
    for (std::size_t k = 0; k < samples.size(); ++k) {
        ASSERT_FALSE(chains[k].empty());
        const SourceFrame& innermost = chains[k].front();
        const SourceFrame& outermost = chains[k].back();
        for (const auto& [map, shift] : sources) {
            const std::uintptr_t at = samples[k] - shift;
            std::uintptr_t next = 0;
            const std::string where = "sample " + std::to_string(samples[k] - bias) + " " +
                                      std::to_string(k) + " " + innermost.file + ":" +
                                      std::to_string(innermost.line) + " " + outermost.function;
            EXPECT_EQ(std::max(0, map->FindLine(at, next)), innermost.line) << where;
            const std::string unit = map->FindSegment(true, at).name;
            if (innermost.line > 0 && unit != innermost.file) {
                EXPECT_EQ(unit, gdbLineFile(exe, fileAddresses[k])) << where;
            }
            // Code that no symbol covers stays nameless rather than taking its neighbour's name.
            const std::string name = map->FindPublic(at).name;
            const std::vector<std::string> names = namesAt(symbols, fileAddresses[k]);
            if (!names.empty()) {
                EXPECT_TRUE(sameFunction(name, names)) << where << " / " << name;
            } else {
                EXPECT_EQ(name, "") << where;
            }
        }
    }
}

} // namespace
