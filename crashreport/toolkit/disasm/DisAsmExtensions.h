#pragma once

#include <cstdint>
#include <span>

// The decoder's forms that more than the opcode selects, as text; the opcode tables build
// them. Selector words: "m" memory, "r" register form, "/n" ModRM.reg, "rmN" ModRM.rm,
// "w0"/"w1" REX.W or VEX.W. Entry attributes beyond the plain tables: "vo" a VEX instruction
// listed as it stands, "nv" no VEX form, "nh" a VEX form without the VEX.vvvv operand, "mem"
// memory only.
struct TExtensionText {
    std::uint8_t map; // 0 one-byte, 1 0F, 2 0F 38, 3 0F 3A
    std::uint8_t opcode;
    const char* selector;
    const char* entry;
};

std::span<const TExtensionText> extensionTexts();
