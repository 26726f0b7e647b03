#pragma once

// Opcode tables of the decoder; only the decoder and its text composer include this.

#include <cstdint>
#include <string_view>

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
    Mp, // ModRM register or memory (M = memory only)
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
    Uo, // SSE (Ws: scalar size from the F2/F3 prefix)
    ST0,
    STi,
};

// Flags word bits.
constexpr std::uint16_t kModRMKindShift = 3; // bits 3..5: 0 none, 1 group table, 2.. size
constexpr std::uint16_t kGroupFlag = 1 << 8;
constexpr std::uint16_t kImmShift = 10; // bits 10..11: 1 byte, 2 word, 3 operand size
constexpr std::uint16_t kRelativeFlag = 1 << 12;
constexpr std::uint16_t kWritesShift = 13; // bits 13..15: the operand written (0 none, 1 first)
constexpr std::uint16_t kInvalidFlags = 0xFFFF;

// Attributes for the 64-bit mode.
constexpr std::uint8_t kInvalid64 = 1; // not an instruction in 64-bit mode
constexpr std::uint8_t kDefault64 = 2; // operand size 8 unless a 66 prefix
constexpr std::uint8_t kForce64 = 4;   // operand size 8 always (near branches)
constexpr std::uint8_t kOnly64 = 8;    // only an instruction in 64-bit mode
constexpr std::uint8_t kMemoryOnly = 16;
constexpr std::uint8_t kRegisterOnly = 32; // ModRM.mod is ignored: always a register
constexpr std::uint8_t kChosenName = 64;   // the name depends on prefixes or ModRM

// Mandatory-prefix masks.
constexpr std::uint8_t kPrefixNone = 1;
constexpr std::uint8_t kPrefix66 = 2;
constexpr std::uint8_t kPrefixF2 = 4;
constexpr std::uint8_t kPrefixF3 = 8;
constexpr std::uint8_t kAnyPrefix = 15;

struct TOpForm {
    std::uint16_t flags = kInvalidFlags;
    std::uint8_t mnemonic = 0; // 1-based index into the mnemonic list; 0 = none
    std::uint8_t attrs = 0;
    std::uint8_t prefixes = kAnyPrefix; // the mandatory prefixes the opcode accepts
    TOperand ops[3] = {};
};

struct TGroupForms {
    TOpForm memory[8];
    TOpForm registers[8];
};

// A two-byte opcode whose F2 or F3 form takes other operands than its plain form.
struct TRepForm {
    std::uint8_t opcode = 0;
    std::uint8_t prefix = 0; // 0xF2 or 0xF3
    TOpForm form;
};

struct TOpTables {
    TOpForm oneByte[256];
    TOpForm twoByte[256];
    TRepForm repForms[11];
    TGroupForms groups[10]; // F6, F7, D8..DF
    TOpForm movsxd;         // 63 in 64-bit mode
    TOpForm map38;          // the 0F 38 and 0F 3A maps, decoded for their length
    TOpForm map3A;
    TOpForm vex;
    TOpForm vexImm;
    std::string_view mnemonics[256];
    int mnemonicCount = 0;
};

const TOpTables& opTables();

// The form of 0F opcode under a mandatory F2 or F3 prefix when it differs; else null.
const TOpForm* repPrefixForm(std::uint8_t opcode, std::uint8_t prefix);

// Operands named by ModRM.mod and ModRM.rm: a register or a memory cell.
bool isRmOperand(TOperand op);

// The group-table slot of an opcode (F6, F7, D8..DF), or -1.
int groupIndex(std::uint16_t opcode);

// 3DNow! name of a suffix byte, or empty.
std::string_view threeDNowName(std::uint8_t suffix);
