#pragma once

// Opcode tables of the decoder; only the decoder and its text composer include this.

#include "crashreport/toolkit/disasm/DisAsm.h"

#include <cstdint>
#include <string_view>
#include <vector>

// Flags word bits.
constexpr std::uint16_t kModRMKindShift = 3; // bits 3..5: 0 none, 1 group table, 2.. size
constexpr std::uint16_t kGroupFlag = 1 << 8;
constexpr std::uint16_t kImmShift = 10; // bits 10..11: 1 byte, 2 word, 3 operand size
constexpr std::uint16_t kRelativeFlag = 1 << 12;
constexpr std::uint16_t kWritesShift = 13; // bits 13..15: the operand written (0 none, 1 first)
constexpr std::uint16_t kInvalidFlags = 0xFFFF;

// Attributes for the 64-bit mode.
constexpr std::uint16_t kInvalid64 = 1; // not an instruction in 64-bit mode
constexpr std::uint16_t kDefault64 = 2; // operand size 8 unless a 66 prefix
constexpr std::uint16_t kForce64 = 4;   // operand size 8 always (near branches)
constexpr std::uint16_t kOnly64 = 8;    // only an instruction in 64-bit mode
constexpr std::uint16_t kMemoryOnly = 16;
constexpr std::uint16_t kRegisterOnly = 32;   // ModRM.mod is ignored: always a register
constexpr std::uint16_t kChosenName = 64;     // the name depends on prefixes or ModRM
constexpr std::uint16_t kVexOnly = 128;       // a VEX instruction, named and listed as it stands
constexpr std::uint16_t kNoVex = 256;         // has no VEX form
constexpr std::uint16_t kNoVexRegister = 512; // its VEX form leaves VEX.vvvv unused

// Mandatory-prefix masks.
constexpr std::uint8_t kPrefixNone = 1;
constexpr std::uint8_t kPrefix66 = 2;
constexpr std::uint8_t kPrefixF2 = 4;
constexpr std::uint8_t kPrefixF3 = 8;
constexpr std::uint8_t kAnyPrefix = 15;

struct TOpForm {
    std::uint16_t flags = kInvalidFlags;
    std::uint16_t mnemonic = 0; // 1-based index into the mnemonic list; 0 = none
    std::uint16_t attrs = 0;
    std::uint8_t prefixes = kAnyPrefix; // the mandatory prefixes the opcode accepts
    TOperand ops[4] = {};
};

// A form that more than the opcode selects: ModRM.mod, .reg and .rm, REX.W / VEX.W, the
// mandatory prefix (in the form's prefixes), VEX or not. Used for the 64-bit additions and
// for the register forms of the system groups.
struct TExtensionForm {
    std::uint8_t map = 0; // 0 one-byte, 1 0F, 2 0F 38, 3 0F 3A
    std::uint8_t opcode = 0;
    std::int8_t mod = -1; // 0 memory, 3 register, -1 either
    std::int8_t reg = -1; // -1 = any
    std::int8_t rm = -1;
    std::int8_t w = -1;
    std::int8_t vex = -1; // 1 only under VEX, 0 never under VEX, -1 both
    TOpForm form;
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
    TOpForm vex; // VEX and EVEX instructions without a name here, decoded for their length
    TOpForm vexImm;
    std::vector<TExtensionForm> extensions; // by map and opcode
    std::uint16_t extensionStart[4][257] = {};
    bool plainExtensions[4][256] = {}; // opcodes with extension forms outside VEX
    std::string_view mnemonics[1024];
    int mnemonicCount = 0;
};

const TOpTables& opTables();

// The form of 0F opcode under a mandatory F2 or F3 prefix when it differs; else null.
const TOpForm* repPrefixForm(std::uint8_t opcode, std::uint8_t prefix);

// The extension form that matches a decoded instruction (map, opcode, ModRM, prefixes and
// VEX already known); null when none does.
const TOpForm* extensionForm(std::uint8_t map, const TInstruction& ins);
// True when the opcode has extension forms of the given map outside VEX.
bool hasPlainExtensionForms(std::uint8_t map, std::uint8_t opcode);

// The mandatory prefix an instruction carries, as a mask of the kPrefix bits.
std::uint8_t mandatoryPrefixOf(const TInstruction& ins);

// Size in bytes of an operand of an instruction (its data, or its immediate); 0 for none.
unsigned operandBytes(TOperand op, const TInstruction& ins);

// Operands named by ModRM.mod and ModRM.rm: a register or a memory cell.
bool isRmOperand(TOperand op);

// The group-table slot of an opcode (F6, F7, D8..DF), or -1.
int groupIndex(std::uint16_t opcode);

// 3DNow! name of a suffix byte, or empty.
std::string_view threeDNowName(std::uint8_t suffix);
