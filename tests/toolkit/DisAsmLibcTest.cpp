/*
 * Measures how closely the disassembler agrees with objdump over the C library's code. The C
 * library's module is found from the address of abort. objdump lists each instruction in the
 * library's .text section, and the reader decodes the same bytes in this process's loaded copy,
 * counting whether the lengths and mnemonics match. The rates and the 20 most frequent mismatches
 * are printed, and fixed floors make the test fail if agreement drops.
 */
#include "ObjdumpReader.h"
#include "crashreport/toolkit/disasm/DisAsm.h"
#include "crashreport/toolkit/process/ModuleInfo.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

// Counts of agreeing instructions, along with a count of each distinct mismatch.
struct Agreement {
    std::size_t instructions = 0;
    std::size_t length = 0;
    std::size_t mnemonic = 0;
    std::size_t evex = 0;                          // named by map and opcode only
    std::map<std::string, std::size_t> mismatches; // "objdump -> ours", counted
};

// Decodes the C library's whole .text from memory at every instruction objdump finds there.
Agreement measureLibc(const TModuleInfo& libc) {
    const auto theirs =
        parseObjdump(runTool("objdump", {"-d", "-M", "intel", "--insn-width=16", "-j", ".text",
                                         QString::fromStdString(libc.fileName)}));
    Agreement a;
    TDecodeOptions options;
    options.readTargetSlots = false;
    TCodeReader reader(options);
    for (const auto& [address, od] : theirs) {
        TInstruction ins;
        // objdump's address is treated as an offset from the module's load base.
        reader.decode(static_cast<std::uintptr_t>(libc.handle + address), ins);
        ++a.instructions;
        // For bytes that objdump marks as bad, agreement means this decoder rejects them too, and
        // that counts for both length and mnemonic.
        if (od.bad) {
            a.length += !ins.valid;
            a.mnemonic += !ins.valid;
            continue;
        }
        // A length mismatch is recorded under objdump's text, and the mnemonic is not compared.
        if (!ins.valid || ins.length != od.length) {
            ++a.mismatches["length: " + od.text];
            continue;
        }
        ++a.length;
        // Instructions whose prefix byte is 0x62 are counted so the mnemonic rate can leave them
        // out.
        a.evex += ins.vex == 0x62;
        const std::string ours = InstructionMnemonic(ins);
        const std::string expected = objdumpMnemonic(od.text);
        if (ours == expected) {
            ++a.mnemonic;
        } else {
            ++a.mismatches[expected + " -> " + ours];
        }
    }
    return a;
}

double percent(std::size_t part, std::size_t whole) {
    // An empty whole gives 0 rather than dividing by zero.
    return whole == 0 ? 0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

// Agreement with objdump over code nobody here chose. The figures are printed so that a
// change to the tables shows what it gained; the floors keep what was reached.
TEST(DisAsmLibc, WholeTextAgreesWithObjdumpOnLengthAndMnemonic) {
    TModuleInfo libc;
    ASSERT_TRUE(FindModuleOfAddress(reinterpret_cast<std::uintptr_t>(&::abort), libc));
    const Agreement a = measureLibc(libc);
    // Guards against a parse that found too little code to measure.
    ASSERT_GT(a.instructions, 100000u);
    // The greater-than order puts the most frequent mismatches first.
    std::multimap<std::size_t, std::string, std::greater<>> worst;
    for (const auto& [what, count] : a.mismatches) {
        worst.emplace(count, what);
    }
    // The denominator leaves out the instructions counted as EVEX.
    const double outsideEvex = percent(a.mnemonic, a.instructions - a.evex);
    std::printf("C library .text: %zu instructions, length agrees %.3f %%, mnemonic %.3f %% "
                "(%.3f %% of the %zu outside EVEX)\n",
                a.instructions, percent(a.length, a.instructions),
                percent(a.mnemonic, a.instructions), outsideEvex, a.instructions - a.evex);
    int shown = 0;
    for (const auto& [count, what] : worst) {
        // Only the 20 most frequent mismatches are printed.
        if (++shown > 20) {
            break;
        }
        std::printf("  %6zu  %s\n", count, what.c_str());
    }
    // Length must agree on at least 99.99 % of instructions, and mnemonics outside EVEX on at
    // least 99.9 %.
    EXPECT_GE(percent(a.length, a.instructions), 99.99);
    EXPECT_GE(outsideEvex, 99.9);
}

} // namespace
