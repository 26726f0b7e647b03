/*
 * Turns one decoded TInstruction into a line of assembly text: the address, lock and rep prefixes,
 * the mnemonic padded to eight columns, the operands, and an optional "; name" or quoted-text
 * comment. InstructionMnemonic unpacks the mnemonic-table entry in a fixed order: '|' group
 * selection, then '/' prefix variants, then the ':' memory/register split, then the '#' width
 * variant, then placeholder and letter substitution. TextComposer borrows the instruction for a
 * single line() call and formats each operand from its TOperand kind. Comment names come from the
 * symbol lookup, then from an optional provider held in an atomic, then from a heuristic that
 * reads bytes at the address and keeps text-like runs.
 */
#include "crashreport/toolkit/disasm/DisAsm.h"
#include "crashreport/toolkit/disasm/DisAsmTables.h"
#include "crashreport/toolkit/process/ModuleInfo.h"
#include "crashreport/toolkit/text/NumberText.h"

#include <atomic>
#include <string_view>

namespace {

// Indexed by the low four bits of the opcode to fill "%cc", e.g. opcode 0x0F84 gives index 4, "z".
constexpr const char* kConditions[16] = {"o", "no", "b", "nb", "z", "nz", "be", "a",
                                         "s", "ns", "p", "np", "l", "ge", "le", "g"};
// memoryText reads this with ins_.segment - 1, so segment 0 means no override and 1 means es. Sw
// operands use ModRM.reg & 7 directly, so codes 6 and 7 print as empty text.
constexpr const char* kSegments[8] = {"es", "cs", "ss", "ds", "fs", "gs", "", ""};
// Without a REX byte, codes 4..7 name the high byte registers ah..bh.
constexpr const char* kRegs8[16] = {"al",  "cl",  "dl",   "bl",   "ah",   "ch",   "dh",   "bh",
                                    "r8b", "r9b", "r10b", "r11b", "r12b", "r13b", "r14b", "r15b"};
// Used instead of kRegs8 for codes below 8 whenever any REX byte is present, so code 4 reads spl
// rather than ah.
constexpr const char* kRegs8Rex[8] = {"al", "cl", "dl", "bl", "spl", "bpl", "sil", "dil"};
constexpr const char* kRegs16[16] = {"ax",  "cx",  "dx",   "bx",   "sp",   "bp",   "si",   "di",
                                     "r8w", "r9w", "r10w", "r11w", "r12w", "r13w", "r14w", "r15w"};
constexpr const char* kRegs32[16] = {"eax", "ecx", "edx",  "ebx",  "esp",  "ebp",  "esi",  "edi",
                                     "r8d", "r9d", "r10d", "r11d", "r12d", "r13d", "r14d", "r15d"};
constexpr const char* kRegs64[16] = {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi",
                                     "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};

// Fallback name source set through SetDebugMapNameProvider and read by nameOf; the atomic lets the
// pointer be set and read on different threads.
std::atomic<TSymbolNameProvider> debugMapNames{nullptr};

// Always returns at least one part and keeps empty parts, so "a//b" gives "a", "", "b" and slot
// indexes stay aligned with their meaning.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(at + 1);
    }
}

// An index past the end gives an empty view, so callers treat a missing slot and an empty slot
// alike.
std::string_view member(const std::vector<std::string_view>& parts, std::size_t i) {
    return i < parts.size() ? parts[i] : std::string_view();
}

// Prefix variants: a mandatory F2/F3 first, then 66, else the plain form.
std::string_view prefixVariant(std::string_view entry, const TInstruction& ins) {
    // Entry layout is plain/66/F2/F3. With F2 and an empty third slot, the choice falls through to
    // the 66 test and then to the plain name.
    const std::vector<std::string_view> parts = split(entry, '/');
    if (ins.repPrefix) {
        const std::string_view rep = member(parts, ins.repPrefix == 0xF2 ? 2 : 3);
        if (!rep.empty()) {
            return rep;
        }
    }
    if (ins.opSize16 && !member(parts, 1).empty()) {
        return parts[1];
    }
    return parts[0];
}

// The first eight parts are indexed by ModRM.reg. With sixteen parts and a register operand, parts
// 8..15 are used instead, and any of them may hold eight '-'-separated names picked by ModRM.rm.
// E.g. ModRM 0xD0 in register form: reg 2 selects parts[10]; if it contains '-', rm 0 picks its
// first piece.
std::string_view groupMember(std::string_view entry, const TInstruction& ins) {
    const std::vector<std::string_view> parts = split(entry, '|');
    const int reg = (ins.modRM >> 3) & 7;
    if (parts.size() < 16 || ins.memoryForm) {
        return member(parts, static_cast<std::size_t>(reg));
    }
    const std::string_view chosen = parts[8 + reg];
    if (chosen.find('-') == std::string_view::npos) {
        return chosen;
    }
    return member(split(chosen, '-'), ins.modRM & 7);
}

// "PS" and "S" markers: packed or scalar, single or double, from the 66/F2/F3 prefixes.
void resolvePackedScalar(std::string& name, const TInstruction& ins) {
    // Traced on a name "addPS": F2 gives "addsd", 66 gives "addpd", F3 gives "addss", and no
    // prefix gives "addps". Every uppercase S and P in the name is replaced.
    const bool f2 = ins.repPrefix == 0xF2;
    const bool f3 = ins.repPrefix == 0xF3;
    const bool doubles = (ins.opSize16 && !f3) || f2;
    for (char& c : name) {
        if (c == 'S') {
            c = doubles ? 'd' : 's';
        } else if (c == 'P') {
            c = doubles ? (ins.opSize16 && !f2 ? 'p' : 's') : (f3 ? 's' : 'p');
        }
    }
}

// One-byte opcodes whose 64-bit operand-size form is spelled differently.
std::string widenTo64(std::string name) {
    // The caller applies this only to one-byte opcodes with 8-byte operand size in 64-bit mode.
    // Dword string and flag forms have their final 'd' swapped for 'q', e.g. "stosd" becomes
    // "stosq".
    if (name == "cwde") {
        return "cdqe";
    }
    if (name == "cdq") {
        return "cqo";
    }
    for (const char* dword :
         {"movsd", "cmpsd", "stosd", "lodsd", "scasd", "iretd", "pushfd", "popfd"}) {
        if (name == dword) {
            name.back() = 'q';
        }
    }
    return name;
}

// Int64ToHexFill prefixes a "$" (see number below); dropping the first character leaves only the
// zero-filled digits, e.g. value 0x4A with 2 digits yields two hex digits.
std::string hexDigits(std::uint64_t value, int digits) {
    return Int64ToHexFill(static_cast<std::int64_t>(value), digits, '0').substr(1);
}

// Numbers below 10 in decimal, larger ones as "$" and hexadecimal.
std::string number(std::uint64_t value) {
    if (value < 10) {
        return std::to_string(value);
    }
    return Int64ToHexFill(static_cast<std::int64_t>(value), 1, '0');
}

// Keeps the low size bytes, so a displacement of -1 with address size 4 prints as 0xFFFFFFFF.
// Sizes of 8 or more return all 64 bits, which also keeps the shift below 64.
std::uint64_t maskTo(std::int64_t value, unsigned size) {
    const auto v = static_cast<std::uint64_t>(value);
    return size >= 8 ? v : v & ((std::uint64_t{1} << (8 * size)) - 1);
}

// Any size not listed yields an empty word.
const char* sizeWord(unsigned size) {
    switch (size) {
    case 1:
        return "byte";
    case 2:
        return "word";
    case 4:
        return "dword";
    case 6:
        return "fword";
    case 8:
        return "qword";
    case 10:
        return "tbyte";
    case 16:
        return "oword";
    case 32:
        return "yword";
    default:
        return "";
    }
}

// The branch-target markers live in the hint-nop space.
bool isEndBranch(const TInstruction& ins) {
    // F3 0F 1E with ModRM FA or FB. InstructionMnemonic names these endbr64 or endbr32, and
    // operandsText prints no operands for them.
    return ins.opcode == 0x0F1E && ins.repPrefix == 0xF3 &&
           (ins.modRM == 0xFA || ins.modRM == 0xFB);
}

bool isLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// VEX and EVEX instructions without a name here: only their length is known. Their operands
// are not shown, as an EVEX displacement or a gather's vector index would read wrongly.
bool isGenericForm(const TOpForm* form) {
    // Identity test against the two shared generic table slots; a form copied elsewhere would not
    // match.
    const TOpTables& t = opTables();
    return form == &t.vex || form == &t.vexImm;
}

// Holds a reference, so the instruction must outlive the composer; InstructionText creates and
// uses it within one expression.
class TextComposer {
public:
    explicit TextComposer(const TInstruction& ins) : ins_(ins) {}

    // An undecoded instruction discards the address text built here and returns one "db" line per
    // byte. Rep and repne are written only for one-byte opcodes outside VEX maps, and F3 before
    // opcode 90 gets no rep. Padding puts operands at column eight: "mov" gets five spaces, while
    // a nine-letter name gets one.
    std::string line() {
        std::string text = addressText(ins_.address) + "   ";
        if (!ins_.valid) {
            return undecodedLines();
        }
        if (ins_.lock) {
            text += "lock ";
        }
        const bool oneByte = ins_.opcode < 0x100 && !ins_.vexMap;
        if (oneByte && ins_.repPrefix == 0xF2) {
            text += "repne ";
        } else if (oneByte && ins_.repPrefix == 0xF3 && ins_.opcode != 0x90) {
            text += "rep ";
        }
        const std::string mnemonic = InstructionMnemonic(ins_);
        const std::string operands = operandsText();
        text += mnemonic;
        if (!operands.empty()) {
            text.append(mnemonic.size() < 8 ? 8 - mnemonic.size() : 1, ' ');
            text += operands;
        }
        appendComment(text);
        return text;
    }

private:
    std::string addressText(std::uintptr_t address) const {
        return AddressText(address, ins_.mode);
    }

    // Each byte gets its own line with its own address, and lines are joined by CRLF.
    std::string undecodedLines() const {
        std::string text;
        for (unsigned i = 0; i < ins_.length; ++i) {
            if (i > 0) {
                text += "\r\n";
            }
            text += addressText(ins_.address + i) + "   db " + hexDigits(ins_.bytes[i], 2);
        }
        return text;
    }

    // Sizes other than 1, 2 and 8 fall to the 32-bit names. The register number is masked to
    // 0..15.
    std::string gpr(unsigned reg, unsigned size) const {
        reg &= 15;
        switch (size) {
        case 1:
            return ins_.rex ? (reg < 8 ? kRegs8Rex[reg] : kRegs8[reg]) : kRegs8[reg];
        case 2:
            return kRegs16[reg];
        case 8:
            return kRegs64[reg];
        default:
            return kRegs32[reg];
        }
    }

    // A vector register of the operand's width: xmm, or ymm for 32 bytes.
    static std::string vectorRegister(unsigned reg, unsigned bytes) {
        // Any width other than 32, including 16 or 64, prints as xmm.
        return (bytes == 32 ? "ymm" : "xmm") + std::to_string(reg & 15);
    }
    // MMX registers wrap to 0..7, and mask registers likewise.
    std::string mm(unsigned reg) const { return "mm" + std::to_string(reg & 7); }
    static std::string mask(unsigned reg) { return "k" + std::to_string(reg & 7); }

    // MMX-class operands name xmm registers under a 66, F2 or F3 prefix.
    bool xmmClass() const { return ins_.opSize16 || ins_.repPrefix; }

    unsigned sizeOf(TOperand op) const { return operandBytes(op, ins_); }

    // A gather of qword elements by dword indexes needs only half the vector for the indexes.
    unsigned gatherIndexBytes() const {
        // Even opcodes take dword indexes. With REX.W/VEX.W set, the index vector is only an xmm
        // register; otherwise it is as wide as the Vo operand.
        const bool dwordIndex = (ins_.opcode & 1) == 0;
        return dwordIndex && (ins_.rex & 8) ? 16 : sizeOf(TOperand::Vo);
    }

    // Kinds that always name a register whatever ModRM.mod holds; sizeImplied consults only these.
    bool isRegisterOperand(TOperand op) const {
        switch (op) {
        case TOperand::Gb:
        case TOperand::Gw:
        case TOperand::Gd:
        case TOperand::Gv:
        case TOperand::Gy:
        case TOperand::AL:
        case TOperand::AX:
        case TOperand::rAX:
        case TOperand::Zb:
        case TOperand::Zv:
        case TOperand::Pq:
        case TOperand::Pm:
        case TOperand::Vo:
        case TOperand::Nq:
        case TOperand::Uo:
        case TOperand::Hx:
        case TOperand::Hh:
        case TOperand::Vh:
        case TOperand::Lx:
        case TOperand::By:
        case TOperand::X0:
            return true;
        default:
            return false;
        }
    }

    // When another register operand has the same size as the memory operand, the "size ptr" word
    // is left out: "[rbx]" beside eax stays bare, while a store of an immediate keeps "dword ptr".
    bool sizeImplied(TOperand memoryOperand) const {
        for (TOperand op : ins_.operands) {
            if (op != memoryOperand && isRegisterOperand(op) &&
                sizeOf(op) == sizeOf(memoryOperand)) {
                return true;
            }
        }
        return false;
    }

    std::string addressRegister(int reg) const {
        // kRipBase marks RIP-relative addressing; 4-byte address size prints it as eip.
        if (reg == kRipBase) {
            return ins_.addressSize == 4 ? "eip" : "rip";
        }
        return gpr(static_cast<unsigned>(reg), ins_.addressSize);
    }

    // Example: base rbx, index rsi, scale 4, displacement -8 gives "[rbx+rsi*4-8]". With neither
    // base nor index, the displacement is the whole address, masked to the address size. Scale is
    // left out under 16-bit addressing.
    std::string memoryText(TOperand op) const {
        std::string text;
        const unsigned size = sizeOf(op);
        if (size && !sizeImplied(op)) {
            text += sizeWord(size);
            text += " ptr ";
        }
        if (ins_.segment) {
            text += kSegments[ins_.segment - 1];
            text += ':';
        }
        text += '[';
        bool first = true;
        if (ins_.base >= 0) {
            text += addressRegister(ins_.base);
            first = false;
        }
        if (ins_.index >= 0) {
            if (!first) {
                text += '+';
            }
            text += ins_.vsib ? vectorRegister(ins_.index, gatherIndexBytes())
                              : addressRegister(ins_.index);
            if (ins_.addressSize != 2) {
                text += '*' + std::to_string(ins_.scale);
            }
            first = false;
        }
        if (first) {
            text += number(maskTo(ins_.displacement, ins_.addressSize));
        } else if (ins_.displacement != 0) {
            const bool negative = ins_.displacement < 0;
            text += negative ? '-' : '+';
            // Negating in unsigned arithmetic keeps the most negative displacement from
            // overflowing.
            text += number(negative ? 0 - static_cast<std::uint64_t>(ins_.displacement)
                                    : static_cast<std::uint64_t>(ins_.displacement));
        }
        return text + ']';
    }

    // Memory forms share memoryText. Register forms choose the register file by kind: MMX kinds
    // switch to xmm under a 66, F2 or F3 prefix, and fixed-size vector kinds always print as xmm.
    // Everything else is a general register, using the operand size when sizeOf gives 0.
    std::string rmText(TOperand op) const {
        if (ins_.memoryForm) {
            return memoryText(op);
        }
        switch (op) {
        case TOperand::Qq:
        case TOperand::Nq:
            return xmmClass() ? vectorRegister(ins_.rm, sizeOf(op)) : mm(ins_.rm);
        case TOperand::Qm:
            return mm(ins_.rm);
        case TOperand::Wo:
        case TOperand::Ws:
        case TOperand::Uo:
            return vectorRegister(ins_.rm, sizeOf(op));
        case TOperand::Eo:
        case TOperand::Wb:
        case TOperand::Ww:
        case TOperand::Wd:
        case TOperand::Wq:
        case TOperand::Wh:
        case TOperand::Wf:
        case TOperand::We:
        case TOperand::Wy:
            return vectorRegister(ins_.rm, 16);
        case TOperand::Km:
        case TOperand::Kk:
            return mask(ins_.rm);
        default:
            return gpr(ins_.rm, sizeOf(op) ? sizeOf(op) : ins_.operandSize);
        }
    }

    // The first immediate, masked to its encoded width so that a sign-extended byte prints as one
    // byte.
    std::string immediateText(TOperand op) const {
        switch (op) {
        case TOperand::Ib:
            return number(maskTo(ins_.immediate, 1));
        case TOperand::Iw:
            return number(maskTo(ins_.immediate, 2));
        default:
            return number(maskTo(ins_.immediate, ins_.operandSize));
        }
    }

    // A target already resolved by the decoder is used when set; otherwise next + immediate, e.g.
    // next 0x401005 and immediate -5 give 0x401000. Jumps print "loc_" before the address, and
    // calls and other instructions print "$".
    std::string branchText() const {
        const std::uintptr_t target =
            ins_.relTarget || ins_.target ? ins_.target : ins_.next + ins_.immediate;
        return (ins_.isCall || !ins_.isJump ? "$" : "loc_") + addressText(target);
    }

    // immediateUsed is shared across one operand list, so a second immediate operand reads
    // immediate2, masked to one byte for Ib and two bytes otherwise. Lx takes its register from
    // the high four bits of the immediate, e.g. 0x50 gives xmm5. Ap prints immediate2, a colon,
    // and the immediate masked to 2 or 4 bytes.
    std::string operandText(TOperand op, bool& immediateUsed) const {
        if (isRmOperand(op)) {
            return rmText(op);
        }
        switch (op) {
        case TOperand::Gb:
        case TOperand::Gw:
        case TOperand::Gd:
        case TOperand::Gv:
        case TOperand::Gy:
            return gpr(ins_.reg, sizeOf(op));
        case TOperand::By:
            return gpr(ins_.vexRegister, sizeOf(op));
        case TOperand::Hx:
        case TOperand::Hh:
            return vectorRegister(ins_.vexRegister, sizeOf(op));
        case TOperand::Lx:
            return vectorRegister(static_cast<unsigned>(ins_.immediate >> 4), sizeOf(op));
        case TOperand::X0:
            return "xmm0";
        case TOperand::Kr:
            return mask(ins_.reg);
        case TOperand::Kh:
            return mask(ins_.vexRegister);
        case TOperand::Sw:
            return kSegments[ins_.reg & 7];
        case TOperand::Cd:
            return "cr" + std::to_string(ins_.reg);
        case TOperand::Dd:
            return "dr" + std::to_string(ins_.reg);
        case TOperand::Ib:
        case TOperand::Ibs:
        case TOperand::Iw:
        case TOperand::Iz:
        case TOperand::Iv:
            if (immediateUsed) {
                return number(maskTo(ins_.immediate2, op == TOperand::Ib ? 1 : 2));
            }
            immediateUsed = true;
            return immediateText(op);
        case TOperand::Jb:
        case TOperand::Jz:
            return branchText();
        case TOperand::Ap:
            return number(static_cast<std::uint64_t>(ins_.immediate2)) + ":" +
                   number(maskTo(ins_.immediate, ins_.operandSize == 2 ? 2 : 4));
        case TOperand::Ob:
        case TOperand::Ov:
            return memoryText(op);
        case TOperand::AL:
            return "al";
        case TOperand::AX:
            return "ax";
        case TOperand::rAX:
            return gpr(0, ins_.operandSize);
        case TOperand::CL:
            return "cl";
        case TOperand::DX:
            return "dx";
        case TOperand::One:
            return "1";
        case TOperand::Zb:
            return gpr(OpcodeRegister(ins_), 1);
        case TOperand::Zv:
            return gpr(OpcodeRegister(ins_), ins_.operandSize);
        case TOperand::Pq:
            return xmmClass() ? vectorRegister(ins_.reg, sizeOf(op)) : mm(ins_.reg);
        case TOperand::Pm:
            return mm(ins_.reg);
        case TOperand::Vo:
        case TOperand::Vh:
            return vectorRegister(ins_.reg, sizeOf(op));
        case TOperand::ST0:
            return "st";
        case TOperand::STi:
            return "st(" + std::to_string(ins_.modRM & 7) + ")";
        default:
            return {};
        }
    }

    std::string operandsText() const {
        // No operands are written for a missing form, for the endbr markers, or for generic
        // VEX/EVEX forms. Listing stops at the first None slot.
        if (!ins_.form || isEndBranch(ins_) || isGenericForm(ins_.form)) {
            return {};
        }
        std::string text;
        bool immediateUsed = false;
        for (TOperand op : ins_.operands) {
            if (op == TOperand::None) {
                break;
            }
            if (!text.empty()) {
                text += ", ";
            }
            text += operandText(op, immediateUsed);
        }
        return text;
    }

    // The address an operand names: a branch target, an indirect slot or a direct memory cell.
    std::uintptr_t referencedAddress() const {
        // Checked in order: a branch target, or failing that its indirect slot; an address the
        // decoder already computed; an absolute memory operand. Returning 0 means there is nothing
        // to annotate.
        if (ins_.isCall || ins_.isJump) {
            return ins_.target ? ins_.target : ins_.targetSlot;
        }
        if (ins_.memoryAddressKnown) {
            return ins_.memoryAddress;
        }
        if (ins_.memoryForm && ins_.base < 0 && ins_.index < 0) {
            return static_cast<std::uintptr_t>(maskTo(ins_.displacement, ins_.addressSize));
        }
        return 0;
    }

    void appendComment(std::string& text) const {
        // A symbol name wins. Failing that, text-like bytes at the address are quoted; failing
        // both, no comment is added. Lines already past the column get the comment directly, with
        // no padding.
        const std::uintptr_t address = referencedAddress();
        if (address == 0) {
            return;
        }
        std::string name = InstructionTargetName(address);
        std::string comment;
        if (!name.empty()) {
            comment = "  ; " + name;
        } else {
            const std::string chars = StringCommentText(address);
            if (chars.empty()) {
                return;
            }
            comment = "  ; '" + chars + "'";
        }
        // Column 40 for 8-digit addresses; wider addresses move it along.
        const std::size_t column = ins_.mode == TCpuMode::Bits64 ? 48 : 40;
        if (text.size() < column) {
            text.append(column - text.size(), ' ');
        }
        text += comment;
    }

    const TInstruction& ins_;
};

// Only the map and the opcode byte: VEX and EVEX instructions without a name of their own.
std::string genericName(const TInstruction& ins) {
    // Indexed by vexMap, where slot 4 is empty. Lead byte 0x62 marks EVEX, giving names like
    // "evex.map5." followed by two hex digits of the opcode byte.
    static constexpr const char* kMaps[] = {"", "0f", "0f38", "0f3a", "", "map5", "map6"};
    return std::string(ins.vex == 0x62 ? "evex." : "vex.") + kMaps[ins.vexMap] + "." +
           hexDigits(ins.opcode & 0xFF, 2);
}

// "movd#movq": the second name with REX.W or VEX.W.
std::string_view widthVariant(std::string_view entry, const TInstruction& ins) {
    // When '#' is last and nothing follows it, the first name is kept even with W set.
    const std::size_t hash = entry.find('#');
    if (hash == std::string_view::npos) {
        return entry;
    }
    return (ins.rex & 8) && hash + 1 < entry.size() ? entry.substr(hash + 1)
                                                    : entry.substr(0, hash);
}

// jcxz, jecxz or jrcxz: the counter register follows the address size.
std::string counterJump(const TInstruction& ins) {
    // Address size 2 gives jcxz, 8 gives jrcxz, and anything else gives jecxz.
    return ins.addressSize == 2 ? "jcxz" : ins.addressSize == 8 ? "jrcxz" : "jecxz";
}

} // namespace

// 0F 0F takes its name from the suffix byte held in the immediate, and E3 from the address size,
// before the table is consulted. After the entry is unpacked, "%cc" and "%seg" are filled from the
// opcode, packed/scalar letters resolved, and 64-bit spellings applied. Then come the endbr
// override, the 'f' for the D8..DF groups (slots 2 and up), the 'v' for VEX forms not marked
// kVexOnly, and vzeroall for VEX.L 0F 77.
std::string InstructionMnemonic(const TInstruction& ins) {
    if (!ins.form) {
        return {};
    }
    if (isGenericForm(ins.form)) {
        return genericName(ins);
    }
    const bool plainMap = ins.vexMap == 0;
    if (ins.opcode == 0x0F0F && plainMap) {
        return std::string(threeDNowName(static_cast<std::uint8_t>(ins.immediate)));
    }
    if (ins.opcode == 0xE3 && plainMap) {
        return counterJump(ins);
    }
    const TOpTables& t = opTables();
    if (ins.form->mnemonic == 0) {
        return {};
    }
    std::string_view entry = t.mnemonics[ins.form->mnemonic - 1];
    if (entry.find('|') != std::string_view::npos) {
        entry = groupMember(entry, ins);
    }
    if (entry.find('/') != std::string_view::npos) {
        entry = prefixVariant(entry, ins);
    }
    if (const std::size_t colon = entry.find(':'); colon != std::string_view::npos) {
        // Text after the colon names the memory form and text before it names the register form,
        // e.g. "a:b" gives "b" for a memory operand.
        entry = ins.memoryForm ? entry.substr(colon + 1) : entry.substr(0, colon);
    }
    entry = widthVariant(entry, ins);
    if (entry.empty()) {
        return {};
    }
    std::string name(entry);
    if (const std::size_t at = name.find("%cc"); at != std::string::npos) {
        name.replace(at, 3, kConditions[ins.opcode & 15]);
    }
    if (const std::size_t at = name.find("%seg"); at != std::string::npos) {
        name.replace(at, 4, kSegments[(ins.opcode >> 3) & 7]);
    }
    resolvePackedScalar(name, ins);
    if (ins.operandSize == 8 && ins.mode == TCpuMode::Bits64 && ins.opcode < 0x100 && plainMap) {
        name = widenTo64(std::move(name));
    }
    if (isEndBranch(ins)) {
        return ins.modRM == 0xFA ? "endbr64" : "endbr32";
    }
    if (groupIndex(ins.opcode) >= 2 && plainMap) {
        name.insert(0, 1, 'f');
    }
    if (ins.vex && !(ins.form->attrs & kVexOnly)) {
        name.insert(0, 1, 'v');
    }
    if (ins.vex && ins.vexMap == 1 && ins.opcode == 0x77 && ins.vexLong) {
        return "vzeroall";
    }
    return name;
}

// Needs the address inside a known module with at least 100 bytes before the module end, then
// reads exactly 100 bytes. A NUL, LF or FF ends the run; any other code below 32 rejects it.
// Characters are counted as letters, digits or space; as ", . : \" marks; as other codes up to 93;
// or as the rest, including bytes of 128 and up.
std::string StringCommentText(std::uintptr_t address) {
    constexpr std::size_t kLimit = 100;
    TModuleInfo module;
    if (!FindModuleOfAddress(address, module) || module.end - address < kLimit) {
        return {};
    }
    unsigned char bytes[kLimit];
    if (!TryReadMemory(address, bytes, kLimit)) {
        return {};
    }
    int letters = 0, marks = 0, signs = 0, rest = 0;
    std::size_t n = 0;
    for (; n < kLimit; ++n) {
        const unsigned char c = bytes[n];
        if (c == 0 || c == 10 || c == 12) {
            break;
        }
        if (c < 32) {
            return {};
        }
        if (isLetter(c) || (c >= '0' && c <= '9') || c == ' ') {
            ++letters;
        } else if (c == ',' || c == '.' || c == ':' || c == '\\') {
            ++marks;
        } else if (c <= 93) {
            ++signs;
        } else {
            ++rest;
        }
    }
    // E.g. "Hello, world" has n 12, letters 11, marks 1: 22 > 5, 11 > 0 and 11 > 0, so it is
    // accepted. A run of 100 bytes without a terminator is judged whole.
    const bool wordy = n >= 4 && 2 * letters > 5 * marks && letters + marks / 2 > 8 * signs &&
                       letters + marks / 2 + signs / 4 > 10 * rest;
    return wordy ? std::string(reinterpret_cast<const char*>(bytes), n) : std::string();
}

void SetDebugMapNameProvider(TSymbolNameProvider provider) {
    // Replaces any earlier provider; passing null turns the fallback off.
    debugMapNames.store(provider);
}

namespace {

std::string nameOf(std::uintptr_t address) {
    // The provider is asked only when the symbol lookup finds nothing.
    std::string name = SymbolNameOfAddress(address, true);
    if (name.empty()) {
        if (const TSymbolNameProvider provider = debugMapNames.load()) {
            name = provider(address);
        }
    }
    return name;
}

} // namespace

// With no direct name, the address is decoded as an instruction. If it is an indirect jump through
// a slot with a known target other than itself, that target's name is used, so an unnamed import
// thunk reads as the function it reaches.
std::string InstructionTargetName(std::uintptr_t address) {
    std::string name = nameOf(address);
    if (name.empty()) {
        // An unnamed import thunk, "jmp [slot]": name the function it jumps to.
        TInstruction thunk;
        DecodeInstruction(address, thunk);
        if (thunk.valid && thunk.isJump && thunk.targetSlot != 0 && thunk.target != 0 &&
            thunk.target != address) {
            name = nameOf(thunk.target);
        }
    }
    return name;
}

// Builds a temporary composer, so the instruction only has to live for this call.
std::string InstructionText(const TInstruction& ins) {
    return TextComposer(ins).line();
}

// Zero-filled to 16 hex digits in 64-bit mode and to 8 digits otherwise.
std::string AddressText(std::uintptr_t address, TCpuMode mode) {
    return hexDigits(address, mode == TCpuMode::Bits64 ? 16 : 8);
}
