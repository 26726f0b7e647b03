#include "crashreport/report/ReportStackTracer.h"

#include "crashreport/system/ReportPaths.h"
#include "crashreport/toolkit/process/ModuleInfo.h"
#include "crashreport/toolkit/text/NumberText.h"

#include <ucontext.h>

namespace {
// The signal context's slot of each register, in TThreadRegisters order.
constexpr int contextSlots[TThreadRegisters::Count] = {
    REG_RAX, REG_RBX, REG_RCX, REG_RDX, REG_RSI, REG_RDI, REG_RBP, REG_RSP, REG_R8,
    REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP};
} // namespace

TThreadRegisters RegistersFromSignalContext(const void* ucontext) {
    const auto& g = static_cast<const ucontext_t*>(ucontext)->uc_mcontext.gregs;
    TThreadRegisters r;
    for (int i = 0; i < TThreadRegisters::Count; ++i) {
        r.values[i] = static_cast<std::uint64_t>(g[contextSlots[i]]);
    }
    return r;
}

void RegistersToSignalContext(const TThreadRegisters& registers, void* ucontext) {
    auto& g = static_cast<ucontext_t*>(ucontext)->uc_mcontext.gregs;
    for (int i = 0; i < TThreadRegisters::Count; ++i) {
        g[contextSlots[i]] = static_cast<greg_t>(registers.values[i]);
    }
}

// Subtracts the base of the holding module: an address 0x7f0000001234 in a module at
// 0x7f0000000000 gives 0x1234. Without a module the raw address is kept, cut to its low 32 bits.
std::uint32_t ModuleRelativeFrame(std::uintptr_t address) {
    std::uintptr_t module = 0;
    std::string fileName;
    if (GetModuleOfAddress(address, module, fileName)) {
        address -= module;
    }
    return static_cast<std::uint32_t>(address);
}

std::optional<TThreadRegisters> TStandInStackTracer::CaptureThread(TThreadId) {
    return std::nullopt;
}

TThreadStack TStandInStackTracer::TraceThread(TThreadId, const TThreadRegisters*) {
    return {};
}

TThreadStack TStandInStackTracer::TraceReturnAddresses(TThreadId, std::span<const std::uintptr_t>) {
    return {};
}

// The full address as 16 zero-filled digits, then, when a module holds it, the file name and the
// offset from the module base in hex without fill.
std::string TStandInStackTracer::LocationText(std::uintptr_t address) {
    std::string text = Int64ToHexFill(static_cast<std::int64_t>(address), 16, '0');
    std::uintptr_t module = 0;
    std::string fileName;
    if (GetModuleOfAddress(address, module, fileName)) {
        text += " " + ExtractName(fileName) + " + " +
                Int64ToHexFill(static_cast<std::int64_t>(address - module), 1, '0');
    }
    return text;
}
