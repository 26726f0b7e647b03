#pragma once

#include "crashreport/toolkit/stack/ThreadMsgHandlers.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The integer registers of one x86-64 thread, as a signal context holds them.
struct TThreadRegisters {
    enum Index {
        Rax,
        Rbx,
        Rcx,
        Rdx,
        Rsi,
        Rdi,
        Rbp,
        Rsp,
        R8,
        R9,
        R10,
        R11,
        R12,
        R13,
        R14,
        R15,
        Rip
    };
    static constexpr int Count = Rip + 1;
    std::array<std::uint64_t, Count> values{};

    std::uint64_t StackPointer() const { return values[Rsp]; }
    std::uint64_t InstructionPointer() const { return values[Rip]; }
    bool operator==(const TThreadRegisters&) const = default;
};

// The registers of a ucontext_t, passed as void* so that callers need no system header.
TThreadRegisters RegistersFromSignalContext(const void* ucontext);
// Writes the registers into a ucontext_t's integer registers; the rest is left as it is.
void RegistersToSignalContext(const TThreadRegisters& registers, void* ucontext);

// What a return address adds to the call-stack checksums: its offset in its module, so that
// the same failure gives the same checksums wherever the modules were loaded; the address
// itself when no module holds it.
std::uint32_t ModuleRelativeFrame(std::uintptr_t address);

// The traced stack of one thread.
struct TThreadStack {
    bool traced = false;
    std::string text; // the stack lines, CR LF separated
    // One value per stack line, the same wherever the modules were loaded: unnamed lines give
    // their address relative to their module's base.
    std::vector<std::uint32_t> frames;
    bool countsForCrc = false;              // the thread runs code of the program itself
    std::vector<std::string> pendingFields; // "name|value" texts for the report header
};

// What the report needs of the stack tracer. The real tracer parks other threads with a
// signal and unwinds them there; the stand-in below traces nothing.
class IReportStackTracer {
public:
    virtual ~IReportStackTracer() = default;
    // The registers of another thread, caught in its own signal handler; none when the thread
    // did not answer.
    virtual std::optional<TThreadRegisters> CaptureThread(TThreadId thread) = 0;
    // The thread's stack, from the registers when given, else from where it stands now.
    virtual TThreadStack TraceThread(TThreadId thread, const TThreadRegisters* registers) = 0;
    // A stack from return addresses taken on the thread before (where an exception was thrown),
    // innermost first.
    virtual TThreadStack TraceReturnAddresses(TThreadId thread,
                                              std::span<const std::uintptr_t> addresses) = 0;
    // One line naming the code at an address.
    virtual std::string LocationText(std::uintptr_t address) = 0;
};

// Captures nothing and traces nothing; names addresses through the program's symbols.
class TStandInStackTracer : public IReportStackTracer {
public:
    std::optional<TThreadRegisters> CaptureThread(TThreadId thread) override;
    TThreadStack TraceThread(TThreadId thread, const TThreadRegisters* registers) override;
    TThreadStack TraceReturnAddresses(TThreadId thread,
                                      std::span<const std::uintptr_t> addresses) override;
    std::string LocationText(std::uintptr_t address) override;
};
