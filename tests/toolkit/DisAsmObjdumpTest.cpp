/*
 * Checks the x86 decoder against objdump by laying byte cases into one buffer, each on its own
 * 48-byte slot, having objdump disassemble the whole buffer as raw bytes at kBase, and decoding
 * each slot with DecodeInstructionBytes at the same address. Corpus builds the buffer. The case at
 * index i starts at kBase + i * kSlot, which is both the key looked up in objdump's map and the
 * address given to the decoder, so slot and address must stay in step. compareWithObjdump sweeps
 * generated and random bytes in both modes and filters known differences through
 * allowedDisagreement. The other two tests compare names, registers and size words for chosen
 * encodings.
 */
#include "ObjdumpReader.h"
#include "crashreport/toolkit/disasm/DisAsm.h"

#include <gtest/gtest.h>
#include <random>
#include <regex>
#include <set>
#include <sstream>

namespace {

// Every case starts on its own 48-byte slot: at most 24 bytes of case, then nops, so that
// objdump's linear reading is back in step at the next slot whatever the case decodes to.
constexpr std::size_t kSlot = 48;
// Corpus::add cuts any case longer than this to kCaseBytes in the buffer; the cases built here are
// at most 15 bytes.
constexpr std::size_t kCaseBytes = 24;
// Load address that objdump and the decoder both give the buffer's first byte; slot i sits at
// kBase + i * kSlot, so slot 3 is at 0x10000090.
constexpr std::uint64_t kBase = 0x10000000;

using Bytes = std::vector<std::uint8_t>;

// What objdump's line says about an instruction, taken from its text by classify.
struct Verdict {
    bool isCall = false;
    bool isJump = false;
    std::string mnemonic;
};

// Takes the first word that isPrefixWord rejects as the mnemonic. The mnemonic stays empty when
// the text has no words or only prefix words, and allowedDisagreement reads that as a prefix-only
// line. isJump covers every mnemonic starting with j (jmp, the conditional jumps, jrcxz) and the
// loop family; isCall covers any starting with call.
Verdict classify(const std::string& text) {
    std::istringstream words(text);
    std::string word;
    Verdict v;
    while (words >> word) {
        if (!isPrefixWord(word)) {
            v.mnemonic = word;
            break;
        }
    }
    v.isCall = v.mnemonic.starts_with("call");
    v.isJump = v.mnemonic.starts_with("j") || v.mnemonic.starts_with("loop");
    return v;
}

// Bytes objdump and this decoder read differently on purpose, or that objdump cannot read:
// newer extensions in the register forms of system groups, x87 aliases, reserved 3DNow!
// suffixes, and the prefix-only lines objdump prints for a prefix it does not apply.
bool allowedDisagreement(const TInstruction& ours, const ObjdumpInstruction& od, bool mode64) {
    if (classify(od.text).mnemonic.empty()) {
        return true; // objdump shows a prefix it does not apply as a line of its own
    }
    if (ours.valid != od.bad) {
        return false; // both decode: length, flags and targets must always agree
    }
    static const std::set<std::uint16_t> kNewerOrObsolete = {0x0F00, 0x0F01, 0x0F1A, 0x0F1B, 0x0F24,
                                                             0x0F26, 0x0F78, 0x0F79, 0x0FA6, 0x0FA7,
                                                             0x0FAE, 0x0FB9, 0x0FC7, 0x0FFF};
    // Reached only when exactly one side decodes the bytes, since agreeing validity returned false
    // above.
    const std::uint16_t op = ours.opcode;
    // objdump refuses some legacy prefixes on two-byte opcodes that the processor ignores.
    const bool legacyPrefix = ours.opSize16 || ours.repPrefix;
    // Excuses cases we decode and objdump rejects when they carry an operand-size or rep prefix
    // and a two-byte opcode, whose value here is 0x0F00 or above.
    if (ours.valid && legacyPrefix && op >= 0x0F00) {
        return true;
    }
    // EVEX, and VEX instructions without a name here, are decoded for their length only.
    const bool lengthOnly = ours.vex == 0x62 || InstructionMnemonic(ours).starts_with("vex.");
    const bool plainMap = ours.vexMap == 0;
    // Excused whichever side decodes: any VEX map outside 64-bit mode, length-only decodes, the
    // listed two-byte opcodes, and the x87 escapes D8 to DF. The last two are excused only without
    // a VEX map.
    if ((ours.vexMap && !mode64) || lengthOnly || (kNewerOrObsolete.contains(op) && plainMap) ||
        (op >= 0xD8 && op <= 0xDF && plainMap)) {
        return true;
    }
    // Kept as the 32-bit tables have them: ud2 and the three-byte maps invalid, salc valid.
    return !mode64 && (op == 0x0F0B || op == 0x0F38 || op == 0x0F3A || op == 0xD6);
}

// Holds the buffer handed to objdump and, in slot order, the unpadded bytes of each case for
// failure messages.
struct Corpus {
    Bytes bytes;
    std::vector<Bytes> cases;

    // Appends one kSlot-byte slot: the case, then a filler of 0x11 times the position past its
    // end, then nops from byte kCaseBytes on. For a 3-byte case the filler runs 0x11, 0x22, and so
    // on up to byte 23, where the 21st value, 0x11 * 21 = 0x165, is cut to 0x65. The filler is
    // never zero.
    void add(const Bytes& c) {
        Bytes slot = c;
        slot.resize(kCaseBytes, 0x00);
        for (std::size_t i = c.size(); i < kCaseBytes; ++i) {
            slot[i] = static_cast<std::uint8_t>(0x11 * (i - c.size() + 1));
        }
        slot.resize(kSlot, 0x90);
        bytes.insert(bytes.end(), slot.begin(), slot.end());
        cases.push_back(c);
    }
};

// Crosses each prefix set with every one-byte opcode that is neither a prefix nor 0F, and with
// every 0F xx opcode, each followed by every tail. That gives 8 × (244 + 256) × 9 = 36000 cases in
// 32-bit mode and 11 × (228 + 256) × 9 = 47916 in 64-bit mode, where REX bytes count as prefixes.
// Every suffix byte after 0F 0F C1 and 600 random 15-byte cases follow.
Corpus buildCorpus(bool mode64) {
    Corpus corpus;
    const std::vector<Bytes> prefixSets =
        mode64
            ? std::vector<Bytes>{{},     {0x66},       {0x67}, {0xF2}, {0xF3},      {0xF0},
                                 {0x2E}, {0x66, 0xF3}, {0x48}, {0x41}, {0x66, 0x4C}}
            : std::vector<Bytes>{{}, {0x66}, {0x67}, {0xF2}, {0xF3}, {0xF0}, {0x2E}, {0x66, 0xF3}};
    const std::vector<Bytes> tails = {{0xC0},
                                      {0x00},
                                      {0x05, 0x78, 0x56, 0x34, 0x12},
                                      {0x04, 0x24},
                                      {0x44, 0x24, 0x08},
                                      {0x84, 0x88, 0x00, 0x10, 0x00, 0x00},
                                      {0x25, 0x10, 0x20, 0x30, 0x00},
                                      {0x14, 0xC5, 0x00, 0x10, 0x00, 0x00},
                                      {0xE1}};
    auto isPrefix = [&](int b) {
        return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || (b >= 0x64 && b <= 0x67) ||
               b == 0xF0 || b == 0xF2 || b == 0xF3 || (mode64 && b >= 0x40 && b <= 0x4F);
    };
    for (const Bytes& prefixes : prefixSets) {
        for (int op = 0; op < 256 + 256; ++op) {
            Bytes opcode;
            if (op < 256) {
                if (isPrefix(op) || op == 0x0F) {
                    continue;
                }
                opcode = {static_cast<std::uint8_t>(op)};
            } else {
                opcode = {0x0F, static_cast<std::uint8_t>(op - 256)};
            }
            for (const Bytes& tail : tails) {
                Bytes c = prefixes;
                c.insert(c.end(), opcode.begin(), opcode.end());
                c.insert(c.end(), tail.begin(), tail.end());
                corpus.add(c);
            }
        }
    }
    for (int suffix = 0; suffix < 256; ++suffix) {
        corpus.add({0x0F, 0x0F, 0xC1, static_cast<std::uint8_t>(suffix)});
    }
    // Seeded by mode, so each mode's random cases are the same on every run and a reported failure
    // can be reproduced.
    std::mt19937 random(mode64 ? 64 : 32);
    for (int i = 0; i < 600; ++i) {
        Bytes c(15);
        for (std::uint8_t& b : c) {
            b = static_cast<std::uint8_t>(random());
        }
        corpus.add(c);
    }
    return corpus;
}

// Gives lowercase hex with a space after each byte; buf holds the two digits, the space and the
// terminator.
std::string hexBytes(const Bytes& c) {
    std::string s;
    char buf[4];
    for (std::uint8_t b : c) {
        std::snprintf(buf, sizeof buf, "%02x ", b);
        s += buf;
    }
    return s;
}

// Decodes each slot in place with the slot's address, so relative targets compare directly with
// objdump's. Slots objdump has no line for are skipped, but they must stay under a tenth of the
// cases. The checks run in a fixed order and record only the first problem: validity, length,
// call/jump flags, relative target, then target slot.
void compareWithObjdump(bool mode64) {
    const Corpus corpus = buildCorpus(mode64);
    const auto theirs = objdumpRawBytes(corpus.bytes, kBase, mode64);
    TDecodeOptions options;
    options.mode = mode64 ? TCpuMode::Bits64 : TCpuMode::Bits32;
    // Slots behind indirect operands are not read; only their addresses are compared, against
    // objdump's '# ' comment.
    options.readTargetSlots = false;
    int compared = 0;
    int failures = 0;
    for (std::size_t i = 0; i < corpus.cases.size(); ++i) {
        const std::uint64_t address = kBase + i * kSlot;
        const auto found = theirs.find(address);
        if (found == theirs.end()) {
            continue;
        }
        const ObjdumpInstruction& od = found->second;
        TInstruction ours;
        DecodeInstructionBytes(corpus.bytes.data() + i * kSlot, kSlot,
                               static_cast<std::uintptr_t>(address), ours, options);
        ++compared;
        const Verdict v = classify(od.text);
        std::string problem;
        if (ours.valid != !od.bad) {
            problem = ours.valid ? "objdump cannot decode it" : "we cannot decode it";
        } else if (ours.valid && ours.length != od.length) {
            problem = "length " + std::to_string(ours.length) + " vs " + std::to_string(od.length);
        } else if (ours.valid) {
            // A call or jump whose objdump target equals our next address while we report no
            // target is the zero-displacement form. The decoder does not flag that form as a
            // branch (see CallsAndJumps), so the flag mismatch is expected there.
            const bool toNext =
                hexAfter(od.text) == ours.next && (v.isCall || v.isJump) && ours.target == 0;
            if (!toNext && (ours.isCall != v.isCall || ours.isJump != v.isJump)) {
                problem = "call/jump flags";
            } else if (ours.relTarget && hexAfter(od.text) != ours.target) {
                problem = "target";
            } else if (ours.targetSlot) {
                const std::size_t hash = od.text.find("# ");
                // objdump prints a memory operand's address after '# '; without one, hexAfter
                // reads from the start of the text.
                const std::uint64_t slot = hexAfter(od.text, hash == std::string::npos ? 0 : hash);
                if (slot != ours.targetSlot) {
                    problem = "slot";
                }
            }
        }
        if (!problem.empty() && !allowedDisagreement(ours, od, mode64)) {
            // Every failure is counted, but only the first 400 print a message.
            if (++failures <= 400) {
                ADD_FAILURE() << (mode64 ? "64: " : "32: ") << hexBytes(corpus.cases[i]) << "| "
                              << problem << " | objdump: " << od.text
                              << " | ours: " << InstructionText(ours);
            }
        }
    }
    // At least 90% of slots must have an objdump line at their exact start, which shows objdump
    // stayed in step with the slot layout.
    EXPECT_GT(compared, static_cast<int>(corpus.cases.size() * 9 / 10));
    EXPECT_EQ(failures, 0);
}

// The names of the two-byte opcodes under every mandatory prefix, where both sides decode.
// Condition codes (spelled differently on purpose), the hint nops, the control-register moves
// and the fs/gs pushes objdump suffixes are not compared.
TEST(DisAsmObjdump, NamesTheTwoByteOpcodesUnderEachPrefixAsObjdumpDoes) {
    // Builds 4 prefixes × 176 opcodes × 2 ModRM bytes = 1408 cases. Each is 0F op, then a
    // register-form (C1) or memory-form (00) ModRM, then 0x12 for opcodes that take an immediate.
    // They are decoded in 32-bit mode only. Cases where either side fails or the lengths differ
    // are left to the other tests, and more than 700 must remain.
    Corpus corpus;
    for (const Bytes& prefix : std::vector<Bytes>{{}, {0x66}, {0xF2}, {0xF3}}) {
        for (int op = 0x10; op < 0x100; ++op) {
            // Drops 64 of the 240 opcodes from 0x10 to 0xFF.
            const bool skipped = (op >= 0x18 && op <= 0x23) || (op >= 0x40 && op <= 0x4F) ||
                                 (op >= 0x80 && op <= 0x9F) || op == 0xA0 || op == 0xA1 ||
                                 op == 0xA8 || op == 0xA9;
            if (skipped) {
                continue;
            }
            for (std::uint8_t modRM : {0xC1, 0x00}) {
                Bytes c = prefix;
                c.insert(c.end(), {0x0F, static_cast<std::uint8_t>(op), modRM, 0x12});
                corpus.add(c);
            }
        }
    }
    const auto theirs = objdumpRawBytes(corpus.bytes, kBase, false);
    TDecodeOptions options;
    options.mode = TCpuMode::Bits32;
    int compared = 0;
    for (std::size_t i = 0; i < corpus.cases.size(); ++i) {
        const auto found = theirs.find(kBase + i * kSlot);
        TInstruction ours;
        DecodeInstructionBytes(corpus.bytes.data() + i * kSlot, kSlot,
                               static_cast<std::uintptr_t>(kBase + i * kSlot), ours, options);
        if (found == theirs.end() || found->second.bad || !ours.valid ||
            found->second.length != ours.length) {
            continue;
        }
        ++compared;
        EXPECT_EQ(InstructionMnemonic(ours), classify(found->second.text).mnemonic)
            << hexBytes(corpus.cases[i]) << "| objdump: " << found->second.text
            << " | ours: " << InstructionText(ours);
    }
    EXPECT_GT(compared, 700);
}

// The registers an instruction line names, in order.
std::vector<std::string> registersOf(const std::string& operands) {
    // Matches word-bounded names: vector, MMX and mask registers, numbered r registers with an
    // optional d/w/b, the 16-, 32- and 64-bit general registers, the 8-bit ones and rip. Segment
    // and x87 registers are not matched. Matches are kept in textual order, so operand order
    // counts in the comparison.
    static const std::regex kRegister(
        R"(\b([xy]mm[0-9]+|mm[0-7]|k[0-7]|r[0-9]+[dwb]?|[re]?(ax|bx|cx|dx|si|di|sp|bp)|[abcd][lh]|)"
        R"((si|di|sp|bp)l|rip)\b)");
    std::vector<std::string> names;
    for (std::sregex_iterator it(operands.begin(), operands.end(), kRegister), end; it != end;
         ++it) {
        names.push_back(it->str());
    }
    return names;
}

// The operand text behind the mnemonic: objdump's after the first run of blanks behind it.
std::string operandsAfterMnemonic(const std::string& text, const std::string& mnemonic) {
    // With an empty mnemonic find returns 0, so the whole text comes back; a mnemonic not found
    // gives an empty string.
    const std::size_t at = text.find(mnemonic);
    return at == std::string::npos ? std::string() : text.substr(at + mnemonic.size());
}

// objdump's memory size words in this disassembler's spelling.
std::string sizeWordOf(const std::string& text) {
    // Searched in order and the first hit wins, so longer words come first: "DWORD PTR" and
    // "XMMWORD PTR" both contain "WORD PTR", and "qword ptr" contains "word ptr". Upper-case
    // entries read objdump's text and lower-case ones this decoder's. No match gives an empty
    // string.
    static const std::pair<const char*, const char*> kWords[] = {
        {"XMMWORD PTR", "oword"}, {"YMMWORD PTR", "yword"}, {"OWORD PTR", "oword"},
        {"TBYTE PTR", "tbyte"},   {"FWORD PTR", "fword"},   {"QWORD PTR", "qword"},
        {"DWORD PTR", "dword"},   {"WORD PTR", "word"},     {"BYTE PTR", "byte"},
        {"yword ptr", "yword"},   {"oword ptr", "oword"},   {"tbyte ptr", "tbyte"},
        {"fword ptr", "fword"},   {"qword ptr", "qword"},   {"dword ptr", "dword"},
        {"word ptr", "word"},     {"byte ptr", "byte"}};
    for (const auto& [word, ours] : kWords) {
        if (text.find(word) != std::string::npos) {
            return ours;
        }
    }
    return {};
}

// "0f ae e8" as bytes.
Bytes bytesOf(const std::string& text) {
    // Reads whitespace-separated hex numbers until the first token that is not hex; each is cut to
    // its low byte, so "1ff" would give 0xff.
    std::istringstream hex(text);
    Bytes bytes;
    unsigned value = 0;
    while (hex >> std::hex >> value) {
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

// Encodings of the 64-bit additions and of the names mended in both modes, read by objdump:
// validity, length, name, the registers named and, where this disassembler prints one, the
// memory size.
TEST(DisAsmObjdump, AdditionsAndMendedNamesReadAsObjdumpReadsThem) {
    // Each string is one case, parsed by bytesOf and placed on its own slot; all are read in
    // 64-bit mode.
    const char* const kCases[] = {
        // fences and the 0F AE group
        "0f ae e8",
        "0f ae f0",
        "0f ae f8",
        "0f ae 38",
        "66 0f ae 38",
        "66 0f ae 30",
        "0f ae 10",
        "f3 48 0f ae c0",
        "48 0f ae 20",
        "0f c7 20",
        "48 0f c7 20",
        // register forms of 0F 01
        "0f 01 d0",
        "0f 01 f9",
        "0f 01 ca",
        "0f 01 cb",
        "0f 01 e0",
        "0f 01 f8",
        "0f 01 c8",
        // names that follow the 64-bit operand or address size
        "66 48 0f 6e c0",
        "66 48 0f 7e c0",
        "48 0f c7 08",
        "ff 18",
        "66 ff 28",
        "e3 10",
        "67 e3 10",
        // encodings the processor refuses
        "0f 38 f0 c0",
        "62 f1 78 48 28 c1",
        // random numbers, transactions, protection keys, undefined instructions
        "0f c7 f0",
        "48 0f c7 f8",
        "66 0f c7 f1",
        "c7 f8 00 01 00 00",
        "c6 f8 ff",
        "0f 01 d5",
        "0f 01 d6",
        "0f 01 ee",
        "0f 01 ef",
        "0f ff c0",
        "0f b9 00",
        "0f 0b",
        // the 0F 38 and 0F 3A maps
        "66 0f 38 00 c1",
        "0f 38 00 c1",
        "66 0f 38 17 07",
        "66 0f 38 20 07",
        "66 0f 38 31 07",
        "66 0f 38 dc c1",
        "f2 0f 38 f1 c8",
        "f2 48 0f 38 f1 c8",
        "0f 38 f0 07",
        "66 0f 38 f6 c1",
        "66 0f 3a 0f c1 08",
        "66 0f 3a 63 07 1a",
        "66 0f 3a 16 c0 01",
        "66 48 0f 3a 16 c0 01",
        "66 0f 3a 14 07 01",
        "66 0f 3a 20 c0 01",
        "66 0f 3a 44 c1 11",
        // VEX: AVX, AVX2, BMI and the mask moves
        "c5 fe 6f 0f",
        "c5 fe 7f 07",
        "c5 fd 74 0f",
        "c5 fd d7 c1",
        "c5 f9 6e c0",
        "c4 e1 f9 6e c0",
        "c5 fa 7e 07",
        "c5 f9 d6 07",
        "c5 f8 11 07",
        "c5 fd e7 07",
        "c5 f9 ef c0",
        "c5 fd da c1",
        "c5 f2 58 c3",
        "c5 f3 10 c2",
        "c5 f1 73 d0 04",
        "c5 fd 71 d1 03",
        "c5 f8 77",
        "c5 fc 77",
        "c4 c1 7e 6f 00",
        "c4 e2 7d 00 c1",
        "c4 e2 7d 78 c1",
        "c4 e2 7d 5a 07",
        "c4 e2 7d 30 07",
        "c4 e2 79 30 07",
        "c4 e2 7d 3b c1",
        "c4 e3 7d 39 c1 01",
        "c4 e3 7d 0f c1 08",
        "c4 e3 7d 4c c2 30",
        "c4 e3 79 63 07 1a",
        "c4 e2 78 f2 c3",
        "c4 e2 70 f3 c8",
        "c4 e2 eb f7 c1",
        "c4 e3 7b f0 c1 05",
        "c5 fb 93 c1",
        "c4 e1 f9 90 ca",
        // gathers
        "c4 e2 6d 90 04 88",
        "c4 e2 ed 90 04 88",
        "c4 e2 6d 91 04 88",
        "c4 e2 e9 93 44 c8 10",
        "c4 e2 6d 92 04 25 00 10 00 00",
        // fused multiply-add
        "c4 e2 7d 98 c1",
        "c4 e2 f1 a9 07",
        "c4 e2 71 b9 07",
        "c4 e2 f5 a6 c2",
        "c5 f8 98 c1",
    };
    std::vector<Bytes> cases;
    for (const char* text : kCases) {
        cases.push_back(bytesOf(text));
    }
    Corpus corpus;
    for (const Bytes& c : cases) {
        corpus.add(c);
    }
    const auto theirs = objdumpRawBytes(corpus.bytes, kBase, true);
    TDecodeOptions options;
    options.mode = TCpuMode::Bits64;
    options.readTargetSlots = false;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto found = theirs.find(kBase + i * kSlot);
        // Every case here must have an objdump line at its slot; a missing one ends the test.
        ASSERT_NE(found, theirs.end()) << hexBytes(cases[i]);
        const ObjdumpInstruction& od = found->second;
        TInstruction ours;
        DecodeInstructionBytes(corpus.bytes.data() + i * kSlot, kSlot,
                               static_cast<std::uintptr_t>(kBase + i * kSlot), ours, options);
        const std::string line = InstructionText(ours);
        SCOPED_TRACE(hexBytes(cases[i]) + "| objdump: " + od.text + " | ours: " + line);
        // Validity must match; for cases both sides reject, nothing else is compared.
        ASSERT_EQ(ours.valid, !od.bad);
        if (!ours.valid) {
            continue;
        }
        EXPECT_EQ(ours.length, od.length);
        const std::string mnemonic = InstructionMnemonic(ours);
        EXPECT_EQ(mnemonic, objdumpMnemonic(od.text));
        // substr(19) drops the address column of a 64-bit line, 16 hex digits and three spaces,
        // before the mnemonic is searched for.
        const std::string operands = operandsAfterMnemonic(line.substr(19), mnemonic);
        // objdump's whole line is searched for registers, because an empty mnemonic makes
        // operandsAfterMnemonic return it all.
        EXPECT_EQ(registersOf(operands), registersOf(operandsAfterMnemonic(od.text, "")));
        const std::string size = sizeWordOf(operands);
        // Size words are compared only when this decoder prints one; otherwise objdump's is
        // ignored.
        if (!size.empty()) {
            EXPECT_EQ(size, sizeWordOf(od.text));
        }
    }
}

TEST(DisAsmObjdump, AgreesOnGeneratedAndRandomBytesIn32BitMode) {
    compareWithObjdump(false);
}

TEST(DisAsmObjdump, AgreesOnGeneratedAndRandomBytesIn64BitMode) {
    compareWithObjdump(true);
}

} // namespace
