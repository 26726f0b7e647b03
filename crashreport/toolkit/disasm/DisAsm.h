#pragma once

#include "crashreport/toolkit/process/SafeRead.h"

#include <cstdint>
#include <string>

// 32-bit protected-mode code, or the 64-bit code this program itself is built as.
enum class TCpuMode : std::uint8_t { Bits32, Bits64 };
constexpr TCpuMode kNativeCpuMode = sizeof(void*) == 8 ? TCpuMode::Bits64 : TCpuMode::Bits32;

// The longest encoding the processor accepts; decoding never reads past it.
constexpr unsigned kMaxInstructionLength = 15;

// Register values known to the function parser (rax..r15 by encoding number); 0 = unknown.
struct TRegisterValues {
    std::uint64_t value[16] = {};
};

struct TOpForm;

// Operand kinds, in the letters of the processor manuals' opcode maps.
enum class TOperand : std::uint8_t {
    None,
    Eb,
    Ew,
    Ed,
    Ev,
    Ey,
    Eq,
    Et,
    Eo,
    M,
    Mp, // ModRM register or memory (M = memory only, Mp a far pointer)
    Ebd,
    Ewd, // a 32-bit register, or a byte or word in memory
    Gb,
    Gw,
    Gd,
    Gv,
    Gy,
    Sw,
    Cd,
    Dd, // ModRM.reg
    Ib,
    Ibs,
    Iw,
    Iz,
    Iv,
    Jb,
    Jz,
    Ap,
    Ob,
    Ov,
    AL,
    AX,
    rAX,
    CL,
    DX,
    One,
    Zb,
    Zv, // fixed registers and the register in the opcode's low bits
    Pq,
    Qq,
    Nq, // MMX class: xmm and oword with a 66 prefix
    Pm,
    Qm, // MMX registers whatever the prefix
    Vo,
    Wo,
    Ws,
    Uo, // SSE (Ws: scalar size from the F2/F3 prefix); ymm under VEX.L
    Wb,
    Ww,
    Wd,
    Wq, // an xmm register or memory of a fixed size
    Wh,
    Wf,
    We, // an xmm register or a half, quarter or eighth of the vector in memory
    Wy, // an xmm register, or a dword or (with W) qword in memory
    X0, // xmm0, implied
    Vh, // ModRM.reg as an xmm register whatever VEX.L says
    Hx, // the vector register that VEX.vvvv names
    Hh, // VEX.vvvv as an xmm register whatever VEX.L says
    Lx, // the vector register in the immediate's high four bits
    By, // the general register that VEX.vvvv names
    Kr,
    Km,
    Kk,
    Kh, // mask registers: ModRM.reg, ModRM.rm or memory, ModRM.rm, VEX.vvvv
    ST0,
    STi,
};

// One decoded instruction.
struct TInstruction {
    bool valid = false;
    std::uint16_t opcode = 0; // the byte, or 0x0F00 + the second byte; the last byte in vexMap
    std::uint8_t modRM = 0;
    bool isCall = false;
    bool isJump = false;
    bool relTarget = false;
    std::uintptr_t target = 0;
    std::uintptr_t targetField = 0; // where the displacement or immediate target stands
    std::uintptr_t targetSlot = 0;  // the memory cell an indirect call or jump goes through
    std::uint32_t targetSize = 0;
    bool enlargeable = false;
    std::uintptr_t address = 0;
    std::uintptr_t next = 0;

    // What the text composer and the parser need beyond the record above.
    TCpuMode mode = kNativeCpuMode;
    std::uint8_t length = 0;
    std::uint8_t bytes[kMaxInstructionLength] = {};
    const TOpForm* form = nullptr;
    bool lock = false;
    std::uint8_t repPrefix = 0; // 0xF2, 0xF3 or 0
    bool opSize16 = false;      // a 66 prefix
    bool addrSizeOverride = false;
    std::uint8_t segment = 0; // 0 = none, else 1 + es, cs, ss, ds, fs, gs
    std::uint8_t rex = 0;
    std::uint8_t vexMap = 0;      // map of a three-byte or VEX/EVEX opcode: 1 0F, 2 0F 38, 3 0F 3A
    std::uint8_t vex = 0;         // the VEX (C4, C5) or EVEX (62) prefix byte, or 0
    std::uint8_t vexRegister = 0; // VEX.vvvv, the extra register operand
    bool vexLong = false;         // VEX.L: 256-bit vectors
    bool vsib = false;            // a gather: the memory operand's index is a vector register
    TOperand operands[4] = {};
    std::uint8_t operandSize = 4;
    std::uint8_t addressSize = 4;
    bool hasModRM = false;
    bool memoryForm = false;
    std::int8_t base = -1; // register number, kRipBase, or -1
    std::int8_t index = -1;
    std::uint8_t scale = 1;
    std::uint8_t reg = 0; // ModRM.reg with REX.R
    std::uint8_t rm = 0;  // ModRM.rm with REX.B (register forms)
    std::int64_t displacement = 0;
    std::int64_t immediate = 0;
    std::int64_t immediate2 = 0;      // enter's level, a far pointer's segment
    std::uintptr_t memoryAddress = 0; // effective address when it is known
    bool memoryAddressKnown = false;
};

constexpr std::int8_t kRipBase = 16;

// The register named by the opcode's low three bits ("push r", "mov r, imm"), with REX.B.
inline unsigned OpcodeRegister(const TInstruction& ins) {
    return (ins.opcode & 7u) | ((ins.rex & 1u) << 3);
}

struct TDecodeOptions {
    TCpuMode mode = kNativeCpuMode;
    const TDATryRead* areas = nullptr;          // restricts every read to readable areas
    const TRegisterValues* registers = nullptr; // values the parser knows at this point
    bool readTargetSlots = true; // read the targets of indirect calls and jumps from memory
};

// Reads at most 15 bytes of the own process through TryReadMemory and decodes them.
void DecodeInstruction(std::uintptr_t address, TInstruction& ins,
                       const TDecodeOptions& options = {});
// Decodes bytes already copied; address is where they stand in the process.
void DecodeInstructionBytes(const std::uint8_t* bytes, std::size_t available,
                            std::uintptr_t address, TInstruction& ins,
                            const TDecodeOptions& options = {});

// Decodes runs of instructions from a window of code copied through ReadMemoryPrefix: one
// read per window instead of one per instruction, and still never a fault.
class TCodeReader {
public:
    explicit TCodeReader(const TDecodeOptions& options = {}) : options_(options) {}
    void decode(std::uintptr_t address, TInstruction& ins);

private:
    TDecodeOptions options_;
    std::uintptr_t start_ = 0;
    std::size_t size_ = 0;
    std::uint8_t window_[4096];
};

// The mnemonic with its prefix variant, group member and packed/scalar form resolved.
std::string InstructionMnemonic(const TInstruction& ins);

// Names the symbol at an address: the program's own symbol tables first, then the provider
// that the debug map installs. Empty when nobody knows the address.
using TSymbolNameProvider = std::string (*)(std::uintptr_t address);
void SetDebugMapNameProvider(TSymbolNameProvider provider);
std::string InstructionTargetName(std::uintptr_t address);

// Up to 100 bytes at an address inside a loaded module when they look like text; else empty.
std::string StringCommentText(std::uintptr_t address);

// The instruction as one listing line (address, prefixes, mnemonic, operands, comments), or
// one "db" line per byte when it does not decode.
std::string InstructionText(const TInstruction& ins);
// An address as the lines show it, labels included: 8 hex digits, 16 in 64-bit mode.
std::string AddressText(std::uintptr_t address, TCpuMode mode);
