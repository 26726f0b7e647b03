#include "ObjdumpReader.h"
#include "crashreport/toolkit/DisAsm.h"
#include "crashreport/toolkit/ModuleInfo.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

// objdump's condition-code spellings and the ones this disassembler prints.
std::string canonicalCondition(const std::string& cc) {
    static const std::map<std::string, std::string> kAliases = {
        {"e", "z"},   {"ne", "nz"}, {"ae", "nb"}, {"nae", "b"}, {"c", "b"},  {"nc", "nb"},
        {"na", "be"}, {"nbe", "a"}, {"pe", "p"},  {"po", "np"}, {"nge", "l"}, {"nl", "ge"},
        {"ng", "le"}, {"nle", "g"}};
    const auto alias = kAliases.find(cc);
    return alias == kAliases.end() ? cc : alias->second;
}

// Words objdump prints in front of the mnemonic that this disassembler does not count.
bool isPrefixWord(const std::string& word) {
    static const std::set<std::string> kPrefixes = {
        "bnd",   "notrack", "lock", "rep",  "repz", "repnz", "repe",     "repne",   "data16",
        "data32", "addr16", "addr32", "cs", "ds",   "es",    "fs",       "gs",      "ss",
        "rex",   "rex.W",   "xacquire", "xrelease"};
    return kPrefixes.contains(word) || word.starts_with("rex.") || word.starts_with("{");
}

// The mnemonic of an objdump line in this disassembler's spelling.
std::string objdumpMnemonic(const std::string& text) {
    std::istringstream words(text);
    std::string word;
    while (words >> word && isPrefixWord(word)) {
    }
    for (const char* family : {"j", "set", "cmov"}) {
        const std::string f = family;
        if (word.starts_with(f) && word != "jmp" && word != "jrcxz" && word != "jecxz" &&
            word != "jcxz") {
            const std::string cc = canonicalCondition(word.substr(f.size()));
            static const std::set<std::string> kConditions = {
                "o", "no", "b", "nb", "z", "nz", "be", "a", "s", "ns", "p", "np", "l", "ge",
                "le", "g"};
            if (kConditions.contains(cc)) {
                return f + cc;
            }
        }
    }
    static const std::set<std::string> kStringOps = {"movs", "stos", "lods", "scas",
                                                      "cmps", "ins",  "outs"};
    if (kStringOps.contains(word)) {
        const std::string rest = text.substr(text.find(word) + word.size());
        for (auto [size, suffix] : {std::pair{"BYTE", "b"}, {"QWORD", "q"}, {"DWORD", "d"},
                                    {"WORD", "w"}}) {
            if (rest.find(size) != std::string::npos) {
                return word + suffix;
            }
        }
    }
    if (word == "xchg" && text.find("ax,ax") != std::string::npos) {
        return "nop"; // 66 90, the two-byte nop
    }
    static const std::map<std::string, std::string> kSpellings = {
        {"int3", "int     3"}, {"int1", "int01"}, {"movabs", "mov"}, {"fwait", "wait"},
        {"pushf", "pushfq"},   {"popf", "popfq"}};
    const auto spelled = kSpellings.find(word);
    return spelled == kSpellings.end() ? word : spelled->second;
}

struct Agreement {
    std::size_t instructions = 0;
    std::size_t length = 0;
    std::size_t mnemonic = 0;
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
        reader.decode(static_cast<std::uintptr_t>(libc.handle + address), ins);
        ++a.instructions;
        if (od.bad) {
            a.length += !ins.valid;
            a.mnemonic += !ins.valid;
            continue;
        }
        if (!ins.valid || ins.length != od.length) {
            ++a.mismatches["length: " + od.text];
            continue;
        }
        ++a.length;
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
    return whole == 0 ? 0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

// Agreement with objdump over code nobody here chose. The figures are printed so that a
// change to the tables shows what it gained; the floors keep what was reached.
TEST(DisAsmLibc, WholeTextAgreesWithObjdumpOnLengthAndMnemonic) {
    TModuleInfo libc;
    ASSERT_TRUE(FindModuleOfAddress(reinterpret_cast<std::uintptr_t>(&::abort), libc));
    const Agreement a = measureLibc(libc);
    ASSERT_GT(a.instructions, 100000u);
    std::multimap<std::size_t, std::string, std::greater<>> worst;
    for (const auto& [what, count] : a.mismatches) {
        worst.emplace(count, what);
    }
    std::printf("C library .text: %zu instructions, length agrees %.3f %%, mnemonic %.3f %%\n",
                a.instructions, percent(a.length, a.instructions),
                percent(a.mnemonic, a.instructions));
    int shown = 0;
    for (const auto& [count, what] : worst) {
        if (++shown > 400) {
            break;
        }
        std::printf("  %6zu  %s\n", count, what.c_str());
    }
    EXPECT_GE(percent(a.length, a.instructions), 99.9);
    EXPECT_GE(percent(a.mnemonic, a.instructions), 90.0);
}

} // namespace
