#pragma once

#include <cstdint>
#include <link.h>
#include <string>
#include <vector>

// One loaded ELF object of the process: the program itself or a shared library.
struct TModuleInfo {
    std::uintptr_t handle = 0; // the load bias: file addresses + handle = run-time addresses
    std::uintptr_t start = 0;  // lowest loaded address
    std::uintptr_t end = 0;    // end of the highest loaded segment (exclusive)
    std::string fileName;      // full path; the program's own from /proc/self/exe
    bool mainProgram = false;
    std::uintptr_t ehFrameHeader = 0; // the unwinder's search table (.eh_frame_hdr), or 0
};

// Executable segment of a module; end exclusive.
struct TCodeRange {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
};

bool FindModuleOfAddress(std::uintptr_t address, TModuleInfo& module);
// The module handle and its file name for an address that lies in a loaded module.
bool GetModuleOfAddress(std::uintptr_t address, std::uintptr_t& module, std::string& fileName);
TModuleInfo MainProgramModule();
// The executable segments of the module that holds the address.
std::vector<TCodeRange> CodeRangesOfModule(std::uintptr_t address);
bool IsCodeAddress(std::uintptr_t address);
bool InCodeRanges(const std::vector<TCodeRange>& ranges, std::uintptr_t address);

// Run-time address of a symbol of a module by its mangled name: the dynamic (exported)
// symbols first, then the local ones of the file's symbol table; 0 when it has none.
std::uintptr_t GetModuleExport(std::uintptr_t module, const std::string& name);
// The name of the symbol that starts exactly at the address, demangled when asked.
bool GetExportName(std::uintptr_t module, std::uintptr_t address, bool unmangle, std::string& text);
// A C++ name in source form; false (and the name unchanged) when it is not a mangled one.
bool UnmangleExportName(std::string& name);

// The symbol that starts at the address, "name@plt" for a call stub of the linkage table;
// other modules than the program add " (file name)". Empty when none is known.
std::string SymbolNameOfAddress(std::uintptr_t address, bool withModule);

// The symbol whose extent holds the address: its start and size; false when none does.
bool FindSymbolExtent(std::uintptr_t address, std::uintptr_t& start, std::uintptr_t& size,
                      std::string* name = nullptr);

// A resource of a module: the ELF section ".qelres.<type>.<name>" of its file, as linked in
// by the build. Module 0 is the program itself. Empty when it is missing.
std::string LoadResourceData(std::uintptr_t module, const std::string& type,
                             const std::string& name);
std::string ResourceSectionName(const std::string& type, const std::string& name);

// Whether one of the object's loaded segments holds `address`.
bool ModuleHoldsAddress(const dl_phdr_info* info, std::uintptr_t address);
