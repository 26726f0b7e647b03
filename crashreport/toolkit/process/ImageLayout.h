#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Where a loaded ELF image lies: bounds of its code (the first executable segment) and of its
// writable data, entry point and identity. Addresses are run-time addresses.
struct TImageLayout {
    std::uintptr_t start = 0; // the mapped ELF header
    std::uintptr_t codeStart = 0;
    std::uintptr_t codeEnd = 0;
    // A second code segment right after the first, which then ends at its end; 0 when none.
    std::uintptr_t secondCodeStart = 0;
    std::uintptr_t dataStart = 0;
    std::uintptr_t dataEnd = 0;
    std::uintptr_t entryPoint = 0;
    std::uint64_t buildId = 0;
    std::string fileName;
    bool mainProgram = false;
};

bool LoadedImageLayout(std::uintptr_t address, TImageLayout& layout);

// The first 8 bytes of a GNU build-id note as one number, 0 when the note is shorter.
std::uint64_t BuildIdNumber(const unsigned char* id, std::size_t length);
