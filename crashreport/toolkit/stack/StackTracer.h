#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TThreadCapture;

// One printed line of a trace.
struct TStackItem {
    std::uintptr_t address = 0;
    std::uintptr_t relativeAddress = 0; // address - function start, 0 when unknown
    std::string moduleName;
    std::string unitName;
    // With relative lines and a known first line: the line and its offset from the function's
    // first line; otherwise 0 and the line (0 when none).
    std::int32_t firstNumber = 0;
    std::int32_t secondNumber = 0;
    std::string functionName;
    std::uintptr_t functionStart = 0; // 0 when unknown
    std::uintptr_t moduleBase = 0;    // the module's header address, 0 when unknown
};
using TStackTrace = std::vector<TStackItem>;

// A possible return address; frame-confirmed when the frame chain or unwinding vouches for it.
struct TPreStackItem {
    bool frameConfirmed = false;
    std::uintptr_t address = 0;
    bool returnAddress = true; // false for the interrupted instruction itself
};
using TDAPreStackItem = std::vector<TPreStackItem>;

struct TTraceOptions {
    bool hideUglyItems = false;
    bool showRelAddrs = false;
    bool showRelLines = false;
    const std::uint8_t* cancel = nullptr;          // set: the trace ends with what it has
    const TDAPreStackItem* preCollected = nullptr; // innermost first; else the stack is scanned
    std::uintptr_t framePointer = 0;               // the chain the scan trusts
    std::function<void(int perMille)> progress;
    std::uintptr_t outermostAddress = 0; // printed last and never filtered
    std::uintptr_t stackHigh = 0;        // 0: the thread's stack base
    std::uintptr_t stackLow = 0;         // 0: the current stack pointer
    bool hasOriginalLocation = false;
    std::uintptr_t originalLocation = 0;
};

struct TTraceResult {
    std::string text;
    bool hasLine = false;
    std::uint32_t checksum = 0;
    std::uint32_t firstChecksum = 0;
    std::uintptr_t firstFunctionEntry = 0; // address of the first entry with a function start
    std::uintptr_t firstFunctionStart = 0;
    std::uintptr_t innermostAddress = 0;
    // "module|identity" of each module named through a minimal map, once.
    std::vector<std::string> minimalMaps;
    TStackTrace items;
};

// "address [+offset] module unit [line ][+relative line ]function", or "address [+0] ???".
std::string StackAddrToText(std::uintptr_t address, bool showRelAddrs, bool showRelLines);
std::string InternalErrorText(const std::string& routine, bool showRelAddrs, bool showRelLines,
                              std::uintptr_t originalLocation = 0);

// Possible return addresses between low and high (0: the current stack pointer and the stack
// base), outermost slot first, the frame-pointer chain's slots confirmed; the last one found
// is not counted. Stops at a slot that holds stopValue when stopAtValue is set.
int ScanRawStack(std::uintptr_t low, std::uintptr_t high, std::uintptr_t framePointer,
                 TDAPreStackItem& items, bool stopAtValue, std::uintptr_t stopValue);

void TraceStack(const TTraceOptions& options, TTraceResult& result);
// A captured thread, its unwound frames trusted, scanned ones checked.
void TraceCapturedThread(const TThreadCapture& capture, TTraceOptions options,
                         TTraceResult& result);

// The line's checksum value: (address - function start) run through CRC-32 with the lower-cased
// module, unit and function names; without them the address relative to its module.
std::uint32_t StackItemChecksum(const TStackItem& item);
