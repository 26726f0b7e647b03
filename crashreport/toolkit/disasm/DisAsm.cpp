/*
 * Decodes one x86 instruction, in 64-bit mode or otherwise as 32-bit code, into a TInstruction,
 * then resolves its branch target and memory address where the registers allow. DecodeInstruction
 * reads up to kMaxInstructionLength bytes from memory, and DecodeInstructionBytes copies them into
 * the instruction and runs a Decoder over that copy. Decoder reads prefixes, opcode, ModRM, SIB,
 * displacement and immediates in encoding order through a ByteCursor, whose final position becomes
 * the length. It picks the operand form from the tables by map, mandatory prefix, group and
 * extension. TCodeReader keeps a window of memory so that consecutive decodes reuse one read.
 */
#include "crashreport/toolkit/disasm/DisAsm.h"

#include "crashreport/toolkit/disasm/DisAsmTables.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads the instruction's bytes from a copy and remembers how far decoding got.
class ByteCursor {
public:
    // Clamping to kMaxInstructionLength makes has() refuse any read past the longest possible
    // instruction, even when the caller passes more bytes.
    ByteCursor(const std::uint8_t* bytes, std::size_t available)
        : bytes_(bytes), available_(std::min<std::size_t>(available, kMaxInstructionLength)) {}

    // Only has() checks bounds; peek, byte and signedValue read blindly, so each caller tests
    // has() first.
    bool has(std::size_t n) const { return pos_ + n <= available_; }
    std::uint8_t peek() const { return bytes_[pos_]; }
    std::uint8_t byte() { return bytes_[pos_++]; }
    std::size_t pos() const { return pos_; }
    void rewindTo(std::size_t pos) { pos_ = pos; }

    // Little-endian, sign-extended from size bytes.
    std::int64_t signedValue(std::size_t size) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < size; ++i) {
            v |= std::uint64_t{bytes_[pos_ + i]} << (8 * i);
        }
        pos_ += size;
        // Size 8 skips the extension, since shifting by 64 is undefined. Example: size 1, byte
        // 0xFE gives v = 0xFE; bit 7 is set, so the upper bits are filled, giving -2.
        if (size < 8 && (v >> (8 * size - 1)) & 1) {
            v |= ~std::uint64_t{0} << (8 * size);
        }
        return static_cast<std::int64_t>(v);
    }

private:
    const std::uint8_t* bytes_;
    std::size_t available_;
    std::size_t pos_ = 0;
};

// Jumps and calls whose target is a displacement from the next instruction.
bool isRelativeBranch(const TInstruction& ins) {
    // resolveTarget relies on this: a first operand of Jb or Jz is a displacement, which makes the
    // instruction a relative jump or call.
    return ins.operands[0] == TOperand::Jb || ins.operands[0] == TOperand::Jz;
}

// Writes straight into the caller's TInstruction, which DecodeInstructionBytes has just reset, so
// every field not set here stays at its default.
class Decoder {
public:
    Decoder(const std::uint8_t* bytes, std::size_t available, TInstruction& ins,
            const TDecodeOptions& options)
        : in_(bytes, available), ins_(ins), options_(options),
          mode64_(options.mode == TCpuMode::Bits64) {}

    void run() {
        ins_.valid = decode();
        // The length is at least 1 even when decoding fails at the first byte, so a caller
        // stepping by length always moves forward.
        ins_.length = static_cast<std::uint8_t>(std::max<std::size_t>(in_.pos(), 1));
        ins_.next = ins_.address + ins_.length;
        if (ins_.valid) {
            resolveTarget();
        }
    }

private:
    // Returns false for a byte sequence that is truncated or that names no instruction in the
    // tables; run() then marks the instruction invalid.
    bool decode() {
        if (!readPrefixes() || !in_.has(1)) {
            return false;
        }
        // In 64-bit mode addresses are 8 bytes, or 4 with a 0x67 prefix; otherwise they are 4
        // bytes, or 2 with 0x67.
        ins_.addressSize =
            mode64_ ? (ins_.addrSizeOverride ? 4 : 8) : (ins_.addrSizeOverride ? 2 : 4);
        const TOpTables& t = opTables();
        std::uint8_t op = in_.byte();
        ins_.opcode = op;
        if (isVexPrefix(op)) {
            return decodeVex(op);
        }
        std::uint8_t map = 0;
        const TOpForm* form = &t.oneByte[op];
        if (op == 0x0F) {
            if (!in_.has(1)) {
                return false;
            }
            op = in_.byte();
            ins_.opcode = 0x0F00 | op;
            map = 1;
            form = &t.twoByte[op];
            // The 0F 38 and 0F 3A maps are decoded separately only in 64-bit mode; elsewhere the
            // second byte is looked up in the two-byte table like any other.
            if ((op == 0x38 || op == 0x3A) && mode64_) {
                return decodeThreeByteMap(op);
            }
        } else if (op == 0x63 && mode64_) {
            form = &t.movsxd;
        }
        // When the plain table form is unusable but this opcode has extension forms, decoding goes
        // on with no form, and one is chosen once ModRM is known.
        const bool extended = hasPlainExtensionForms(map, op);
        if (!usable(*form)) {
            if (!extended) {
                return false;
            }
            form = nullptr;
        }
        if (form && map == 1 && ins_.repPrefix) {
            if (const TOpForm* rep = repPrefixForm(op, ins_.repPrefix)) {
                form = rep;
            }
        }
        // The size is set before ModRM so that addressing sees REX.W and 0x66. Groups and
        // extensions may set it again once the real form is known.
        setOperandSize(form ? form->attrs : 0);
        const int group = groupIndex(ins_.opcode);
        // form cannot be null here: it is nulled only when extended is true, and that case
        // short-circuits first.
        if (extended || group >= 0 || form->flags & (7 << kModRMKindShift)) {
            if (!readModRM()) {
                return false;
            }
        }
        // The reg field chosen by ModRM decides the size for FF, so this must follow readModRM.
        if (ins_.opcode == 0xFF && mode64_) {
            setIndirectOperandSize();
        }
        if (group >= 0) {
            const TGroupForms& g = t.groups[group];
            const int reg = (ins_.modRM >> 3) & 7;
            form = ins_.memoryForm ? &g.memory[reg] : &g.registers[reg];
            if (form->flags == kInvalidFlags) {
                return false;
            }
        }
        // An extension form overrides everything. Without one, decoding fails when there is no
        // plain form, or when the ModRM is a register form of a group whose register forms come
        // only from the extension list.
        if (extended) {
            if (const TOpForm* extension = extensionForm(map, ins_)) {
                form = extension;
                setOperandSize(form->attrs);
            } else if (!form || (!ins_.memoryForm && closedRegisterForms(ins_.opcode))) {
                return false;
            }
        }
        return finishForm(*form);
    }

    // A form fits when it is not marked invalid, suits the current mode, and its prefix mask
    // includes the instruction's mandatory prefix.
    bool usable(const TOpForm& form) const {
        if (form.flags == kInvalidFlags) {
            return false;
        }
        if ((form.attrs & kInvalid64) && mode64_) {
            return false;
        }
        if ((form.attrs & kOnly64) && !mode64_) {
            return false;
        }
        return (form.prefixes & mandatoryPrefixOf(ins_)) != 0;
    }

    // The system groups whose register forms are all listed as extension forms.
    static bool closedRegisterForms(std::uint16_t opcode) {
        return opcode == 0x0F01 || opcode == 0x0FAE || opcode == 0x0FC7;
    }

    // The operands of the chosen form, their checks and immediates, and its name.
    bool finishForm(const TOpForm& form) {
        // The VEX register is inserted before the checks that look at the operand list. Immediates
        // are read last because the final operands decide their sizes.
        ins_.form = &form;
        std::copy(std::begin(form.ops), std::end(form.ops), ins_.operands);
        if (ins_.vex && !(form.attrs & (kVexOnly | kNoVexRegister)) && vexUsesRegister()) {
            insertVexRegister();
        }
        if (isNamedVex(form) && ins_.vexRegister != 0 && !namesVexRegister()) {
            return false; // an unused VEX.vvvv must be all ones
        }
        if ((form.attrs & kMemoryOnly) && !ins_.memoryForm) {
            return false;
        }
        if (isFarIndirect() && !ins_.memoryForm) {
            return false;
        }
        if ((form.attrs & kRegisterOnly) && ins_.memoryForm) {
            // Opcodes 0F 20 to 0F 23 accept a memory-looking ModRM: the already read SIB and
            // displacement are dropped and register operands are used.
            if (!(form.attrs & kMemoryOnly) && ins_.opcode >= 0x0F20 && ins_.opcode <= 0x0F23) {
                forceRegisterForm();
            } else {
                return false;
            }
        }
        if (!readImmediates()) {
            return false;
        }
        // A variant or group member may be missing: then there is no such instruction.
        return !(form.attrs & kChosenName) || !InstructionMnemonic(ins_).empty();
    }

    // True only for VEX (C4 or C5, not EVEX) instructions that found a real form rather than one
    // of the two generic fallback forms.
    bool isNamedVex(const TOpForm& form) const {
        if (ins_.vex != 0xC4 && ins_.vex != 0xC5) {
            return false;
        }
        const TOpTables& t = opTables();
        return &form != &t.vex && &form != &t.vexImm;
    }

    bool namesVexRegister() const {
        return std::any_of(std::begin(ins_.operands), std::end(ins_.operands), [](TOperand op) {
            return op == TOperand::Hx || op == TOperand::Hh || op == TOperand::By ||
                   op == TOperand::Kh;
        });
    }

    // Whether the VEX form of a plain SSE instruction takes VEX.vvvv as its second operand.
    bool vexUsesRegister() const {
        if (ins_.vexMap != 1) {
            return true;
        }
        const std::uint8_t op = static_cast<std::uint8_t>(ins_.opcode);
        const bool scalar = ins_.repPrefix != 0;
        switch (op) {
        case 0x10:
        case 0x11:
            return scalar && !ins_.memoryForm;
        case 0x12:
        case 0x16:
            return !scalar;
        case 0x51:
        case 0x52:
        case 0x53:
        case 0x5A:
            return scalar;
        case 0x14:
        case 0x15:
        case 0x2A:
        case 0x71:
        case 0x72:
        case 0x73:
        case 0xC2:
        case 0xC4:
        case 0xC6:
            return true;
        case 0xD6:
        case 0xD7:
        case 0xE6:
        case 0xE7:
        case 0xF0:
        case 0xF7:
            return false;
        default:
            return (op >= 0x54 && op <= 0x5F && op != 0x5B) || (op >= 0x60 && op <= 0x6D) ||
                   (op >= 0x74 && op <= 0x76) || op == 0x7C || op == 0x7D || op >= 0xD0;
        }
    }

    // VEX.vvvv is the second operand; the shifts by an immediate write it instead.
    void insertVexRegister() {
        // The operands move one place right from slot at and the last one is dropped. Example: {A,
        // B, C, D} becomes {A, Hx, B, C}; in the map-1 shift group 0x71–0x73, at is 0 and the list
        // becomes {Hx, A, B, C}.
        TOperand* ops = ins_.operands;
        const std::uint8_t op = static_cast<std::uint8_t>(ins_.opcode);
        const bool shiftGroup = ins_.vexMap == 1 && op >= 0x71 && op <= 0x73;
        const int at = shiftGroup ? 0 : 1;
        for (int i = 3; i > at; --i) {
            ops[i] = ops[i - 1];
        }
        ops[at] = TOperand::Hx;
    }

    // In 64-bit mode near indirect calls and jumps are always 64-bit, push defaults to it.
    void setIndirectOperandSize() {
        // Per the comment above, reg 2 and 4 are forced to 8 bytes, and reg 6 defaults to 8 but
        // becomes 2 under 0x66.
        const int reg = (ins_.modRM >> 3) & 7;
        if (reg == 2 || reg == 4) {
            setOperandSize(kForce64);
        } else if (reg == 6) {
            setOperandSize(kDefault64);
        }
    }

    // FF /3 and /5 take a far pointer from memory; there is no register form.
    bool isFarIndirect() const {
        const int reg = (ins_.modRM >> 3) & 7;
        return ins_.opcode == 0xFF && (reg == 3 || reg == 5);
    }

    // Moves to and from control and debug registers ignore ModRM.mod: no displacement or SIB.
    void forceRegisterForm() {
        // Rewinding to just after the ModRM byte makes the length exclude the SIB and displacement
        // that readAddress consumed.
        in_.rewindTo(modRMEnd_);
        ins_.memoryForm = false;
        ins_.base = ins_.index = -1;
        ins_.displacement = 0;
        ins_.operandSize = mode64_ ? 8 : 4;
    }

    // Consumes prefixes until an opcode byte and returns true, or false when the bytes run out
    // first. A later prefix of the same kind overwrites an earlier one.
    bool readPrefixes() {
        while (in_.has(1)) {
            const std::uint8_t b = in_.peek();
            switch (b) {
            case 0xF0:
                ins_.lock = true;
                break;
            case 0xF2:
            case 0xF3:
                ins_.repPrefix = b;
                break;
            case 0x66:
                ins_.opSize16 = true;
                break;
            case 0x67:
                ins_.addrSizeOverride = true;
                break;
            case 0x26:
            case 0x2E:
            case 0x36:
            case 0x3E:
                // This maps 0x26, 0x2E, 0x36 and 0x3E to 1 through 4. For example, 0x36 >> 3 is 6,
                // 6 & 3 is 2, so the result is 3. Below, 0x64 and 0x65 become 5 and 6.
                ins_.segment = static_cast<std::uint8_t>(((b >> 3) & 3) + 1);
                break;
            case 0x64:
            case 0x65:
                ins_.segment = static_cast<std::uint8_t>(b - 0x64 + 5);
                break;
            default:
                if (mode64_ && (b & 0xF0) == 0x40) {
                    in_.byte();
                    ins_.rex = b;
                    continue;
                }
                return true;
            }
            in_.byte();
            ins_.rex = 0; // a REX prefix counts only right before the opcode
        }
        return false;
    }

    // REX.W gives 8, otherwise 0x66 gives 2, else 4. In 64-bit mode kForce64 always gives 8, and
    // kDefault64 gives 8 unless 0x66 is present without REX.W.
    void setOperandSize(std::uint16_t attrs) {
        if (ins_.rex & 8) {
            ins_.operandSize = 8;
        } else {
            ins_.operandSize = ins_.opSize16 ? 2 : 4;
        }
        if (mode64_ && (attrs & kForce64)) {
            ins_.operandSize = 8;
        } else if (mode64_ && (attrs & kDefault64)) {
            ins_.operandSize = ins_.opSize16 && !(ins_.rex & 8) ? 2 : 8;
        }
    }

    bool isVexPrefix(std::uint8_t op) const {
        if (op != 0xC4 && op != 0xC5 && op != 0x62) {
            return false;
        }
        // Outside 64-bit mode these are les, lds and bound unless a register form follows.
        return in_.has(1) && (mode64_ || in_.peek() >= 0xC0);
    }

    // Fills the same fields as the legacy path, so that later code reads VEX and EVEX instructions
    // as if they had REX and 66, F2 or F3 prefixes.
    bool decodeVex(std::uint8_t prefix) {
        // A legacy or REX prefix in front of VEX or EVEX makes the processor refuse it.
        if (ins_.opSize16 || ins_.repPrefix || ins_.lock || ins_.rex) {
            return false;
        }
        std::uint8_t map = 1;
        std::uint8_t payload = 0; // the byte with W, vvvv, L and pp
        bool vectorLong = false;
        if (prefix == 0xC5) {
            if (!in_.has(1)) {
                return false;
            }
            payload = in_.byte();
            // The C5 form carries only R, stored inverted in bit 7; inverting it and shifting
            // right by 5 lands it on REX.R, bit 2.
            ins_.rex = static_cast<std::uint8_t>(0x40 | ((~payload >> 5) & 4));
            payload &= 0x7F; // no W
            vectorLong = payload & 4;
        } else {
            const std::size_t size = prefix == 0x62 ? 3 : 2;
            if (!in_.has(size)) {
                return false;
            }
            const std::uint8_t p0 = in_.byte();
            payload = in_.byte();
            map = prefix == 0x62 ? (p0 & 7) : (p0 & 0x1F);
            // The top three bits of p0 are R, X and B, inverted, and become REX bits 2 to 0; W in
            // bit 7 of the payload becomes REX bit 3.
            ins_.rex = static_cast<std::uint8_t>(0x40 | ((~p0 >> 5) & 7) | ((payload >> 4) & 8));
            // Only maps 1, 2, 3, 5 and 6 are accepted, and C4 accepts only 1 to 3.
            if (map == 0 || map > 6 || map == 4 || (prefix == 0xC4 && map > 3)) {
                return false;
            }
            if (size == 3) {
                const std::uint8_t p2 = in_.byte();
                // Either of EVEX's two length bits counts as a long vector.
                vectorLong = (p2 & 0x60) != 0;
                if (!(payload & 4)) {
                    return false; // the fixed bit of the EVEX payload
                }
            } else {
                vectorLong = payload & 4;
            }
        }
        // vvvv is stored inverted in bits 3–6. Example: payload 0x78 (1111 in vvvv) gives register
        // 0, meaning none, and payload 0x70 gives register 1.
        ins_.vexRegister = static_cast<std::uint8_t>((~payload >> 3) & 15);
        // Outside 64-bit mode only registers 0–7 exist, so the REX bits and the top vvvv bit are
        // dropped.
        if (!mode64_) {
            ins_.rex = 0;
            ins_.vexRegister &= 7;
        }
        ins_.vex = prefix;
        ins_.vexMap = map;
        ins_.vexLong = vectorLong;
        // The pp bits stand for an implied prefix: 1 for 0x66, 2 for F3, 3 for F2. Table lookups
        // and vexUsesRegister then treat them as real prefixes.
        ins_.opSize16 = (payload & 3) == 1;
        ins_.repPrefix = (payload & 3) == 2 ? 0xF3 : (payload & 3) == 3 ? 0xF2 : 0;
        if (!in_.has(1)) {
            return false;
        }
        const std::uint8_t op = in_.byte();
        ins_.opcode = static_cast<std::uint16_t>(op);
        ins_.operandSize = (ins_.rex & 8) ? 8 : 4;
        const bool noModRM = prefix != 0x62 && map == 1 && op == 0x77;
        // Map-2 opcodes 0x90 to 0x93 use a vector index register, which readAddress32 and
        // computeMemoryAddress handle differently.
        ins_.vsib = prefix != 0x62 && map == 2 && op >= 0x90 && op <= 0x93;
        if (!noModRM && !readModRM()) {
            return false;
        }
        const TOpForm* form = prefix == 0x62 ? nullptr : vexForm(map, op);
        if (!form && prefix != 0x62 && (map == 1 || ins_.vsib)) {
            return false; // every VEX instruction of the 0F map, and every gather, has a name
        }
        if (!form) {
            // The generic forms carry no name. The immediate variant still consumes the trailing
            // byte of map 3 and of these map-1 opcodes, so the length comes out right.
            const bool imm8 = map == 3 || (map == 1 && ((op >= 0x70 && op <= 0x73) || op == 0xC2 ||
                                                        (op >= 0xC4 && op <= 0xC6)));
            const TOpTables& t = opTables();
            form = imm8 ? &t.vexImm : &t.vex;
        }
        return finishForm(*form);
    }

    // The named VEX form: a VEX instruction of its own, or the VEX form of a plain SSE one.
    const TOpForm* vexForm(std::uint8_t map, std::uint8_t op) const {
        if (const TOpForm* extension = extensionForm(map, ins_)) {
            return extension;
        }
        const bool sse = (op >= 0x10 && op <= 0x17) || (op >= 0x28 && op <= 0x2F) ||
                         (op >= 0x50 && op <= 0x7F && op != 0x77) || op == 0xC2 ||
                         (op >= 0xC4 && op <= 0xC6) || op >= 0xD0;
        if (map != 1 || !sse) {
            return nullptr;
        }
        const TOpForm* form = &opTables().twoByte[op];
        if (ins_.repPrefix) {
            if (const TOpForm* rep = repPrefixForm(op, ins_.repPrefix)) {
                form = rep;
            }
        }
        if (!usable(*form)) {
            return nullptr;
        }
        // Pm and Qm are refused always; Pq, Qq and Nq are refused only when the instruction has no
        // 66, F2 or F3 prefix.
        const bool xmmClass = ins_.opSize16 || ins_.repPrefix;
        for (TOperand operand : form->ops) {
            const bool mmx = operand == TOperand::Pm || operand == TOperand::Qm;
            const bool mmxClass =
                operand == TOperand::Pq || operand == TOperand::Qq || operand == TOperand::Nq;
            if (mmx || (mmxClass && !xmmClass)) {
                return nullptr; // there are no MMX registers under VEX
            }
        }
        return form;
    }

    // Records the map in vexMap as 2 for 0F 38 and 3 for 0F 3A. That nonzero value later stops
    // resolveTarget from treating the instruction as a branch.
    bool decodeThreeByteMap(std::uint8_t escape) {
        if (!in_.has(1)) {
            return false;
        }
        const std::uint8_t op = in_.byte();
        ins_.opcode = static_cast<std::uint16_t>(op);
        ins_.vexMap = escape == 0x38 ? 2 : 3;
        setOperandSize(0);
        if (!readModRM()) {
            return false;
        }
        const TOpForm* form = extensionForm(ins_.vexMap, ins_);
        if (!form) {
            return false;
        }
        setOperandSize(form->attrs);
        return finishForm(*form);
    }

    // modRMEnd_ marks where the SIB and displacement start, for forceRegisterForm. Example: ModRM
    // 0xC1 with REX 0x44 gives mod 3, reg 0 | 8 = 8 and rm 1.
    bool readModRM() {
        if (!in_.has(1)) {
            return false;
        }
        const std::uint8_t m = in_.byte();
        modRMEnd_ = in_.pos();
        ins_.hasModRM = true;
        ins_.modRM = m;
        const int mod = m >> 6;
        const int rm = m & 7;
        ins_.reg = static_cast<std::uint8_t>(((m >> 3) & 7) | ((ins_.rex & 4) << 1));
        ins_.rm = static_cast<std::uint8_t>(rm | ((ins_.rex & 1) << 3));
        ins_.memoryForm = mod != 3;
        if (mod == 3) {
            return true;
        }
        return ins_.addressSize == 2 ? readAddress16(mod, rm) : readAddress32(mod, rm);
    }

    // The tables give the 16-bit base and index register numbers per rm; mod 0 with rm 6 is a bare
    // 16-bit displacement.
    bool readAddress16(int mod, int rm) {
        static constexpr std::int8_t kBase[8] = {3, 3, 5, 5, 6, 7, 5, 3}; // bx, bp, si, di
        static constexpr std::int8_t kIndex[8] = {6, 7, 6, 7, -1, -1, -1, -1};
        ins_.base = kBase[rm];
        ins_.index = kIndex[rm];
        std::size_t dispSize = mod == 1 ? 1 : mod == 2 ? 2 : 0;
        if (mod == 0 && rm == 6) {
            ins_.base = -1;
            dispSize = 2;
        }
        return readDisplacement(dispSize);
    }

    // rm 4 brings a SIB byte. Index 4 means no index, unless this is a gather. Base 5 with mod 0
    // means a 32-bit displacement and no base. rm 5 with mod 0 is RIP-relative in 64-bit mode, and
    // an absolute address otherwise.
    bool readAddress32(int mod, int rm) {
        std::size_t dispSize = mod == 1 ? 1 : mod == 2 ? 4 : 0;
        if (rm == 4) {
            if (!in_.has(1)) {
                return false;
            }
            const std::uint8_t sib = in_.byte();
            const int index = ((sib >> 3) & 7) | ((ins_.rex & 2) << 2);
            const int base = sib & 7;
            // Example: SIB 0x88 is 10 001 000, which gives scale 4, index 1 and base 0.
            ins_.scale = static_cast<std::uint8_t>(1 << (sib >> 6));
            ins_.index = static_cast<std::int8_t>(index == 4 && !ins_.vsib ? -1 : index);
            if (base == 5 && mod == 0) {
                ins_.base = -1;
                dispSize = 4;
            } else {
                ins_.base = static_cast<std::int8_t>(base | ((ins_.rex & 1) << 3));
            }
        } else if (ins_.vsib) {
            return false; // a gather's address needs its vector index
        } else if (rm == 5 && mod == 0) {
            ins_.base = mode64_ ? kRipBase : -1;
            dispSize = 4;
        } else {
            ins_.base = static_cast<std::int8_t>(rm | ((ins_.rex & 1) << 3));
        }
        return readDisplacement(dispSize);
    }

    // A size of 0 leaves the displacement at its reset value of 0.
    bool readDisplacement(std::size_t size) {
        if (!in_.has(size)) {
            return false;
        }
        if (size > 0) {
            ins_.displacement = in_.signedValue(size);
        }
        return true;
    }

    // Direct memory offsets (Ob, Ov) are as wide as the address size; every other immediate size
    // comes from operandBytes.
    std::size_t immediateSize(TOperand op) const {
        switch (op) {
        case TOperand::Ib:
        case TOperand::Ibs:
        case TOperand::Jb:
        case TOperand::Iw:
        case TOperand::Iz:
        case TOperand::Jz:
        case TOperand::Iv:
        case TOperand::Ap:
            return operandBytes(op, ins_);
        case TOperand::Lx:
            return 1; // a register number in the high four bits
        case TOperand::Ob:
        case TOperand::Ov:
            return ins_.addressSize;
        default:
            return 0;
        }
    }

    // Immediates are read in operand order. The first is kept in immediate with its position, and
    // a second goes to immediate2. Ap holds the offset, then a 16-bit selector. Opcode 0F 0F takes
    // one more byte after its operands, kept in immediate.
    bool readImmediates() {
        int count = 0;
        for (TOperand op : ins_.operands) {
            const std::size_t size = immediateSize(op);
            if (size == 0) {
                continue;
            }
            if (!in_.has(size)) {
                return false;
            }
            if (op == TOperand::Ap) {
                ins_.immediate = in_.signedValue(size - 2);
                ins_.immediate2 = in_.signedValue(2) & 0xFFFF;
            } else if (op == TOperand::Ob || op == TOperand::Ov) {
                ins_.displacement = in_.signedValue(size);
                ins_.memoryForm = true;
            } else if (count++ == 0) {
                ins_.immediate = in_.signedValue(size);
                // This is the address of the immediate's own bytes. Example: E8 at 0x1000 with a
                // 4-byte displacement ends at position 5, so the field is at 0x1001.
                ins_.targetField = ins_.address + in_.pos() - size;
                ins_.targetSize = static_cast<std::uint32_t>(size);
            } else {
                ins_.immediate2 = in_.signedValue(size);
            }
        }
        if (ins_.opcode == 0x0F0F) {
            if (!in_.has(1)) {
                return false;
            }
            ins_.immediate = in_.byte();
        }
        return true;
    }

    std::uintptr_t narrow(std::uint64_t value) const {
        return static_cast<std::uintptr_t>(mode64_ ? value : value & 0xFFFFFFFFu);
    }

    // A 16-bit displacement outside 64-bit mode wraps within the first 64 KiB.
    std::uintptr_t branchTarget() const {
        // Example: at 0x1000 with length 5 and immediate -5, next is 0x1005 and the target is
        // 0x1000.
        const std::uint64_t target = ins_.next + static_cast<std::uint64_t>(ins_.immediate);
        return ins_.targetSize == 2 ? target & 0xFFFF : narrow(target);
    }

    // RIP-relative addressing uses the address of the next instruction. Without a register set,
    // any register reads as 0.
    std::uint64_t registerValue(int reg) const {
        if (reg == kRipBase) {
            return ins_.next;
        }
        if (reg < 0 || !options_.registers) {
            return 0;
        }
        return options_.registers->value[reg];
    }

    // The effective address of the memory operand, when every register in it is known.
    void computeMemoryAddress() {
        if (!ins_.memoryForm || ins_.vex == 0x62 || ins_.vsib) {
            return; // EVEX scales an 8-bit displacement; a gather's index is a vector
        }
        std::uint64_t address = static_cast<std::uint64_t>(ins_.displacement);
        if (ins_.base >= 0) {
            const std::uint64_t base = registerValue(ins_.base);
            // A register value of 0 counts as unknown, so the address is then left uncomputed.
            if (base == 0) {
                return;
            }
            address += base;
        }
        if (ins_.index >= 0) {
            const std::uint64_t index = registerValue(ins_.index);
            if (index == 0) {
                return;
            }
            address += index * ins_.scale;
        }
        // 32-bit addressing wraps the sum to 32 bits.
        if (ins_.addressSize == 4) {
            address &= 0xFFFFFFFFu;
        }
        ins_.memoryAddress = static_cast<std::uintptr_t>(address);
        ins_.memoryAddressKnown = true;
    }

    void resolveTarget() {
        computeMemoryAddress();
        const std::uint16_t op = ins_.opcode;
        // Instructions with a map number are never branches, so the immediate position recorded by
        // readImmediates is cleared.
        if (ins_.vexMap) {
            ins_.targetField = ins_.targetSize = 0;
            return;
        }
        if (isRelativeBranch(ins_)) {
            ins_.relTarget = true;
            ins_.isCall = op == 0xE8;
            ins_.isJump = !ins_.isCall;
            ins_.target = branchTarget();
            // Opcodes E0 to E3 exist only with an 8-bit displacement, so they cannot be widened.
            ins_.enlargeable = op < 0xE0 || op > 0xE3;
        } else {
            ins_.targetField = 0;
            ins_.targetSize = 0;
            // Far direct calls and jumps keep only the offset as the target; the selector stays in
            // immediate2.
            if (op == 0x9A || op == 0xEA) {
                ins_.isCall = op == 0x9A;
                ins_.isJump = op == 0xEA;
                ins_.target = narrow(static_cast<std::uint64_t>(ins_.immediate));
            } else if (op == 0xFF) {
                resolveIndirect();
            }
        }
        // A call or jump to the very next instruction, such as one with displacement 0, is
        // reported as neither, with all its target fields cleared.
        if ((ins_.isCall || ins_.isJump) && ins_.target == ins_.next) {
            ins_.isCall = ins_.isJump = ins_.enlargeable = ins_.relTarget = false;
            ins_.target = ins_.targetField = ins_.targetSlot = 0;
            ins_.targetSize = 0;
        }
    }

    // FF /2 and /3 are calls, and /4 and /5 are jumps. The register form takes its target from the
    // register. The memory form records the slot and reads the pointer from it only when asked to;
    // a failed read marks the whole instruction invalid.
    void resolveIndirect() {
        const int reg = (ins_.modRM >> 3) & 7;
        if (reg < 2 || reg > 5) {
            return;
        }
        ins_.isCall = reg <= 3;
        ins_.isJump = !ins_.isCall;
        if (!ins_.memoryForm) {
            ins_.target = narrow(registerValue(ins_.rm));
            return;
        }
        if (!ins_.memoryAddressKnown) {
            return;
        }
        ins_.targetSlot = ins_.memoryAddress;
        ins_.targetSize = mode64_ ? 8 : 4;
        if (!options_.readTargetSlots) {
            return;
        }
        std::uint64_t target = 0;
        if (!TryReadMemory(ins_.targetSlot, &target, ins_.targetSize, options_.areas)) {
            ins_.valid = false;
            return;
        }
        ins_.target = narrow(target);
    }

    ByteCursor in_;
    std::size_t modRMEnd_ = 0;
    TInstruction& ins_;
    const TDecodeOptions& options_;
    bool mode64_;
};

} // namespace

// The decoder reads from ins.bytes, so the instruction keeps its own copy of its bytes.
void DecodeInstructionBytes(const std::uint8_t* bytes, std::size_t available,
                            std::uintptr_t address, TInstruction& ins,
                            const TDecodeOptions& options) {
    ins = TInstruction{};
    ins.address = address;
    ins.mode = options.mode;
    const std::size_t kept = std::min<std::size_t>(available, kMaxInstructionLength);
    std::memcpy(ins.bytes, bytes, kept);
    Decoder(ins.bytes, kept, ins, options).run();
}

void DecodeInstruction(std::uintptr_t address, TInstruction& ins, const TDecodeOptions& options) {
    std::uint8_t bytes[kMaxInstructionLength];
    // Fewer readable bytes than an instruction needs make the decode fail as truncated, and the
    // length then covers only what was read.
    const std::size_t got = ReadMemoryPrefix(address, bytes, sizeof bytes, options.areas);
    DecodeInstructionBytes(bytes, got, address, ins, options);
}

void TCodeReader::decode(std::uintptr_t address, TInstruction& ins) {
    // The window is reused when the address lies inside it and either kMaxInstructionLength bytes
    // remain, or the window is short because the read stopped at unreadable memory, so a fresh
    // read would get no more. Otherwise the window is refilled starting at the address.
    const bool inside = size_ > 0 && address >= start_ && address - start_ < size_;
    const bool complete = inside && (address - start_ + kMaxInstructionLength <= size_ ||
                                     size_ < sizeof window_); // a short window ends at a gap
    if (!complete) {
        start_ = address;
        size_ = ReadMemoryPrefix(address, window_, sizeof window_, options_.areas);
    }
    const std::size_t offset = address - start_;
    DecodeInstructionBytes(window_ + offset, size_ - std::min(offset, size_), address, ins,
                           options_);
}
