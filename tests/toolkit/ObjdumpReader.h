/*
 * Turns objdump's Intel-syntax disassembly into records keyed by address, so tests can compare
 * them with this disassembler's own output. objdumpRawBytes writes the bytes to a temporary file
 * and runs objdump on it as a flat binary placed at the given base. It hands the text to
 * parseObjdump, which keeps one ObjdumpInstruction per address. The other helpers each read one
 * field out of an instruction's text: hexAfter and branchOperand pull out numbers. objdumpMnemonic
 * uses isPrefixWord and canonicalCondition to drop prefix words and rewrite objdump's spellings
 * into this disassembler's.
 */
#pragma once

#include "OutsideTools.h"

#include <QTemporaryDir>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// One instruction as objdump prints it.
struct ObjdumpInstruction {
    // Start of the instruction, already shifted by the base given to --adjust-vma.
    std::uint64_t address = 0;
    // Byte count, summed over the first line and any continuation lines.
    unsigned length = 0;
    std::string text; // mnemonic and operands, Intel syntax
    // Set when objdump could not decode the bytes and printed "(bad)".
    bool bad = false;
};

// Parses "addr:\tbytes\ttext" lines; continuation lines without text add to the length.
inline std::map<std::uint64_t, ObjdumpInstruction> parseObjdump(const std::string& out) {
    // A std::map keeps its element addresses while it grows, so the pointer in last stays valid
    // across later inserts.
    std::map<std::uint64_t, ObjdumpInstruction> result;
    ObjdumpInstruction* last = nullptr;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t colon = line.find(":\t");
        // Header lines such as "Disassembly of section .data:" have no ":\t", and any character
        // other than a space or hex digit before the colon marks a line that is not an
        // instruction.
        if (colon == std::string::npos || colon == 0 ||
            line.find_first_not_of(" 0123456789abcdef") < colon) {
            continue;
        }
        std::uint64_t address = 0;
        try {
            address = std::stoull(line.substr(0, colon), nullptr, 16);
        } catch (...) {
            continue;
        }
        // For "  401000:\t48 89 e5             \tmov    rbp,rsp" this is the byte column, a tab,
        // then the text.
        const std::string rest = line.substr(colon + 2);
        const std::size_t tab = rest.find('\t');
        const std::string bytes = rest.substr(0, tab);
        // Each byte takes "xx " in the column: for "48 89 e5   " the last non-blank is at index 7,
        // and (7 + 2) / 3 = 3 bytes. An all-blank column gives npos, and npos + 2 wraps to 1, so
        // the count is 0.
        const unsigned count = static_cast<unsigned>((bytes.find_last_not_of(' ') + 2) / 3);
        // A line with bytes but no text carries the rest of a long instruction, so its bytes
        // extend the one before it; if no instruction came before, they are dropped.
        if (tab == std::string::npos) {
            if (last) {
                last->length += count;
            }
            continue;
        }
        // A repeated address overwrites the earlier record rather than adding a second one.
        ObjdumpInstruction& ins = result[address];
        ins.address = address;
        ins.length = count;
        ins.text = rest.substr(tab + 1);
        ins.bad = ins.text.find("(bad)") != std::string::npos;
        last = &ins;
    }
    return result;
}

// objdump's reading of raw bytes placed at base, in 32-bit or 64-bit mode.
inline std::map<std::uint64_t, ObjdumpInstruction>
objdumpRawBytes(const std::vector<std::uint8_t>& bytes, std::uint64_t base, bool mode64) {
    // The folder and the file in it are removed when dir goes out of scope, which happens only
    // after the return value has been computed from objdump's output.
    QTemporaryDir dir;
    const std::string path = dir.filePath("code.bin").toStdString();
    // The unnamed stream is flushed and closed at the end of this statement, so objdump reads the
    // complete file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    // -b binary reads the file as raw bytes with no headers, and -m picks the 32-bit or 64-bit
    // decoder. --insn-width=16 fits an instruction of up to 16 bytes on one line, and --adjust-vma
    // makes addresses start at base instead of 0.
    const QStringList args{"-D",
                           "-b",
                           "binary",
                           "-m",
                           mode64 ? "i386:x86-64" : "i386",
                           "-M",
                           "intel",
                           "--insn-width=16",
                           QString("--adjust-vma=0x%1").arg(base, 0, 16),
                           QString::fromStdString(path)};
    return parseObjdump(runTool("objdump", args));
}

// The first hexadecimal number after "0x" at or behind pos, or 0.
inline std::uint64_t hexAfter(const std::string& text, std::size_t pos = 0) {
    // stoull reads up to the first non-hex character, so "0x1005 <f>" gives 0x1005; text after
    // "0x" that does not start with a hex digit makes stoull throw.
    const std::size_t at = text.find("0x", pos);
    return at == std::string::npos ? 0 : std::stoull(text.substr(at + 2), nullptr, 16);
}

// The operand after the mnemonic as a number ("call   306870 <f@plt>", "jmp    0x1005"), or 0.
inline std::uint64_t branchOperand(const std::string& text) {
    std::istringstream words(text);
    std::string word;
    // The loop stops at the first word that is not a prefix, which is the mnemonic; the next read
    // takes the operand.
    while (words >> word && (word == "bnd" || word == "notrack" || word.starts_with("rep") ||
                             word.starts_with("data") || word.starts_with("rex"))) {
    }
    if (!(words >> word)) {
        return 0;
    }
    try {
        // Base 16 also accepts a leading "0x", so "306870" and "0x1005" both parse; an operand
        // that starts with a character that is not a hex digit, such as "QWORD", throws and yields
        // 0.
        return std::stoull(word, nullptr, 16);
    } catch (...) {
        return 0;
    }
}

// objdump's condition-code spellings and the ones this disassembler prints.
inline std::string canonicalCondition(const std::string& cc) {
    static const std::map<std::string, std::string> kAliases = {
        {"e", "z"},   {"ne", "nz"}, {"ae", "nb"}, {"nae", "b"}, {"c", "b"},
        {"nc", "nb"}, {"na", "be"}, {"nbe", "a"}, {"pe", "p"},  {"po", "np"},
        {"nge", "l"}, {"nl", "ge"}, {"ng", "le"}, {"nle", "g"}};
    // Spellings that are not in the table are already this disassembler's and pass through
    // unchanged.
    const auto alias = kAliases.find(cc);
    return alias == kAliases.end() ? cc : alias->second;
}

// Words objdump prints in front of the mnemonic that this disassembler does not count.
inline bool isPrefixWord(const std::string& word) {
    static const std::set<std::string> kPrefixes = {
        "bnd",    "notrack", "lock",   "rep",    "repz",     "repnz",   "repe", "repne",
        "data16", "data32",  "addr16", "addr32", "cs",       "ds",      "es",   "fs",
        "gs",     "ss",      "rex",    "rex.W",  "xacquire", "xrelease"};
    // Every "rex." variant and words in braces count as prefixes too, in addition to the fixed
    // set.
    return kPrefixes.contains(word) || word.starts_with("rex.") || word.starts_with("{");
}

// The mnemonic of an objdump line in this disassembler's spelling.
inline std::string objdumpMnemonic(const std::string& text) {
    std::istringstream words(text);
    std::string word;
    // After the loop, word holds the first word that is not a prefix, or the last word read if the
    // text held only prefixes.
    while (words >> word && isPrefixWord(word)) {
    }
    // jmp and the jumps on a zero cx, ecx or rcx start with "j" but carry no condition code, so
    // they are excluded. For "jae", cc becomes "nb" and the result is "jnb".
    for (const char* family : {"j", "set", "cmov"}) {
        const std::string f = family;
        if (word.starts_with(f) && word != "jmp" && word != "jrcxz" && word != "jecxz" &&
            word != "jcxz") {
            const std::string cc = canonicalCondition(word.substr(f.size()));
            static const std::set<std::string> kConditions = {"o",  "no", "b",  "nb", "z", "nz",
                                                              "be", "a",  "s",  "ns", "p", "np",
                                                              "l",  "ge", "le", "g"};
            // Only the sixteen canonical conditions are rewritten, so "set..." or "j..." words
            // whose tails are not conditions fall through to the later checks.
            if (kConditions.contains(cc)) {
                return f + cc;
            }
        }
    }
    // objdump prints string instructions without a size suffix, so the suffix is taken from the
    // operand size: "movs   BYTE PTR es:[rdi],..." becomes "movsb".
    static const std::set<std::string> kStringOps = {"movs", "stos", "lods", "scas",
                                                     "cmps", "ins",  "outs"};
    if (kStringOps.contains(word)) {
        const std::string rest = text.substr(text.find(word) + word.size());
        for (auto [size, suffix] :
             {std::pair{"BYTE", "b"}, {"QWORD", "q"}, {"DWORD", "d"}, {"WORD", "w"}}) {
            if (rest.find(size) != std::string::npos) {
                return word + suffix;
            }
        }
    }
    if (word.starts_with("pclmul")) {
        return "pclmulqdq"; // objdump names the immediate's four forms
    }
    if (word == "xchg" && text.find("ax,ax") != std::string::npos) {
        return "nop"; // 66 90, the two-byte nop
    }
    static const std::map<std::string, std::string> kSpellings = {
        {"int3", "int     3"}, {"int1", "int01"},   {"movabs", "mov"},
        {"fwait", "wait"},     {"pushf", "pushfq"}, {"popf", "popfq"}};
    const auto spelled = kSpellings.find(word);
    // Words without a different spelling are returned as they are.
    return spelled == kSpellings.end() ? word : spelled->second;
}
