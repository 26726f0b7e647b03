#pragma once

#include "crashreport/toolkit/process/ModuleInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// One named address of an ELF file; value is the file's (unrelocated) address.
struct TElfSymbol {
    std::uintptr_t value = 0;
    std::uint64_t size = 0;
    std::string name; // as stored (mangled)
    bool exported = false;
    bool function = false;
};

// The symbol tables and linkage-table stubs of one ELF file, read from disk once.
class TElfSymbols {
public:
    // Null when the file cannot be read or is not a 64-bit little-endian ELF file.
    static std::unique_ptr<TElfSymbols> load(const std::string& path);
    static std::unique_ptr<TElfSymbols> parse(const std::uint8_t* data, std::size_t size);

    const TElfSymbol* startingAt(std::uintptr_t value) const;
    const TElfSymbol* containing(std::uintptr_t value) const;
    const TElfSymbol* byName(const std::string& name) const;
    // The imported function that a linkage-table stub at this address jumps to.
    const std::string* pltNameAt(std::uintptr_t value) const;

private:
    std::vector<TElfSymbol> symbols_; // by value; exported and function symbols first
    std::unordered_map<std::string, std::size_t> byName_;
    std::unordered_map<std::uintptr_t, std::string> pltStubs_;
};

// The bytes of a named section of an ELF file; empty when the file or the section is missing.
std::string ElfSectionData(const std::string& path, const std::string& sectionName);

// The tables of a loaded module, cached for the life of the process.
const TElfSymbols* ElfSymbolsOf(const TModuleInfo& module);
