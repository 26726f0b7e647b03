#pragma once

#include "crashreport/toolkit/disasm/DisAsm.h"
#include "crashreport/toolkit/disasm/LandingPads.h"
#include "crashreport/toolkit/process/ModuleInfo.h"

#include <cstdint>
#include <string>
#include <vector>

// Area flags.
constexpr std::uint8_t kAreaEntry = 1;
constexpr std::uint8_t kAreaJumpTarget = 2;
constexpr std::uint8_t kAreaCaseTarget = 4;
constexpr std::uint8_t kAreaSeparatePart = 8; // a part placed apart from the body (".cold")
constexpr std::uint8_t kAreaLandingPad = 16;  // reached by the unwinder, not by a jump

// A run of instructions that the walk reached; end is the address of its last byte.
struct TCodeArea {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::uint8_t flags[2] = {};
    std::uintptr_t jumpedFrom = 0;
    TRegisterValues registers; // known at the start of the area
};

struct TCallSite {
    std::uintptr_t address = 0; // the call instruction
    std::uintptr_t target = 0;  // 0 when it is not known
    bool noReturn = false;      // the callee never returns (throw helpers, abort ...)
    bool tailCall = false;      // a jump that leaves the function for good
};

struct TCaseTable {
    std::uintptr_t jumpAddress = 0; // the indirect jump that uses the table
    std::uintptr_t address = 0;     // the table itself
    std::vector<std::uintptr_t> targets;
};

// One parsed function.
struct TFunctionInfo {
    bool valid = false;
    std::uintptr_t entryPoint = 0;
    std::uintptr_t lowest = 0;  // lowest address of the body that holds the entry
    std::uint32_t codeSize = 0; // of that body: last byte - lowest + 1
    std::uintptr_t errorAddress = 0;
    std::uint32_t errorCode = 0;
    std::string errorText;
    std::vector<TCodeArea> areas; // in address order
    std::vector<TCallSite> calls;
    std::vector<TCaseTable> caseTables;
    std::vector<TLandingPad> landingPads; // exception handlers and cleanups
};

constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorInvalidCode = 0x770001;

struct TParseOptions {
    TCpuMode mode = kNativeCpuMode;
    const TDATryRead* areas = nullptr;
    // The code the function may use; empty = the executable segments of its module.
    std::vector<TCodeRange> codeRanges;
};

// Walks the function at entry through its jumps, case tables and calls. Never faults: every
// byte is read through TryReadMemory.
bool ParseFunctionInfo(std::uintptr_t entry, TFunctionInfo& info,
                       const TParseOptions& options = {});

// The source line of an address, 0 when unknown; installed by the debug map.
using TLineNumberProvider = int (*)(std::uintptr_t address);
void SetLineNumberProvider(TLineNumberProvider provider);

struct TListingOptions {
    TParseOptions parse;
    int lineLimit = 0; // 0 = the whole function; else the lines kept around the exception
};

// The commented listing of the function; empty when the entry is not code.
std::string ParseFunction(std::uintptr_t entry, std::uintptr_t exceptionAddress,
                          TFunctionInfo& info, const TListingOptions& options = {});

// True for the names of functions that never return to their caller.
bool IsNoReturnFunctionName(const std::string& demangledName);
