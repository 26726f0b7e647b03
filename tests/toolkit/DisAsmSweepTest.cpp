/*
 * Walks every sized code symbol of this test program's own file, decoding each from the loaded
 * image and comparing its lengths with objdump's disassembly of the file. The target of each
 * relative call is compared too. functionsOf supplies symbol offsets from nm. Each offset is added
 * to the module's load address to read live memory, and subtracted back from call targets to match
 * objdump's file addresses.
 */
#include "ObjdumpReader.h"
#include "crashreport/toolkit/disasm/DisAsm.h"
#include "crashreport/toolkit/process/ModuleInfo.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

struct FunctionSymbol {
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    std::string name;
};

// Code symbols with a size, as nm lists them.
std::vector<FunctionSymbol> functionsOf(const std::string& path) {
    std::vector<FunctionSymbol> functions;
    std::istringstream lines(runTool("nm", {"-S", "--defined-only", QString::fromStdString(path)}));
    std::string address, size, type, name;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        // Keeps only lines that have all four fields and a local or global text symbol; a line
        // without a size field fails the read and is skipped.
        if (words >> address >> size >> type >> name && (type == "t" || type == "T")) {
            functions.push_back(
                {std::stoull(address, nullptr, 16), std::stoull(size, nullptr, 16), name});
        }
    }
    return functions;
}

// Decodes every function of this test program from memory, instruction by instruction, and
// checks each boundary and each direct call target against objdump's reading of the file.
TEST(DisAsmSweep, OwnCodeAgreesWithObjdumpOnBoundariesAndCallTargets) {
    const TModuleInfo self = MainProgramModule();
    ASSERT_FALSE(self.fileName.empty());
    const QString path = QString::fromStdString(self.fileName);
    const auto theirs =
        parseObjdump(runTool("objdump", {"-d", "-M", "intel", "--insn-width=16", path}));
    const std::vector<FunctionSymbol> functions = functionsOf(self.fileName);
    ASSERT_GT(functions.size(), 1000u);
    std::size_t instructions = 0;
    std::size_t calls = 0;
    int failures = 0;
    for (const FunctionSymbol& f : functions) {
        // Steps by our own length. The first disagreement abandons the rest of the function, since
        // later boundaries would no longer line up. Only the first 20 failures print a message.
        for (std::uint64_t at = f.start; at < f.start + f.size;) {
            TInstruction ins;
            DecodeInstruction(static_cast<std::uintptr_t>(self.handle + at), ins);
            const auto found = theirs.find(at);
            const bool agrees = found != theirs.end() && ins.valid && !found->second.bad &&
                                ins.length == found->second.length;
            if (!agrees) {
                if (++failures <= 20) {
                    ADD_FAILURE() << f.name << "+" << at - f.start << ": " << InstructionText(ins)
                                  << " | objdump: "
                                  << (found == theirs.end() ? "no instruction here"
                                                            : found->second.text);
                }
                break;
            }
            if (ins.isCall && ins.relTarget) {
                EXPECT_EQ(ins.target - self.handle, branchOperand(found->second.text))
                    << f.name << ": " << found->second.text;
                ++calls;
            }
            ++instructions;
            at += ins.length;
        }
    }
    EXPECT_EQ(failures, 0);
    // These floors show the sweep covered real code rather than an empty or tiny symbol list.
    EXPECT_GT(instructions, 100000u);
    EXPECT_GT(calls, 10000u);
}

} // namespace
