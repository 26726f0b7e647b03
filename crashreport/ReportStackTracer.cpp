#include "crashreport/ReportStackTracer.h"

#include "crashreport/ReportPaths.h"
#include "crashreport/toolkit/ModuleInfo.h"
#include "crashreport/toolkit/NumberText.h"

#include <mutex>
#include <ucontext.h>

TThreadRegisters RegistersFromSignalContext(const void* ucontext) {
    // ucontext must point at a ucontext_t such as the one an SA_SIGINFO handler receives; gregs is
    // indexed by the REG_* constants.
    const auto& g = static_cast<const ucontext_t*>(ucontext)->uc_mcontext.gregs;
    TThreadRegisters r;
    const auto set = [&](TThreadRegisters::Index index, int reg) {
        r.values[index] = static_cast<std::uint64_t>(g[reg]);
    };
    set(TThreadRegisters::Rax, REG_RAX);
    set(TThreadRegisters::Rbx, REG_RBX);
    set(TThreadRegisters::Rcx, REG_RCX);
    set(TThreadRegisters::Rdx, REG_RDX);
    set(TThreadRegisters::Rsi, REG_RSI);
    set(TThreadRegisters::Rdi, REG_RDI);
    set(TThreadRegisters::Rbp, REG_RBP);
    set(TThreadRegisters::Rsp, REG_RSP);
    set(TThreadRegisters::R8, REG_R8);
    set(TThreadRegisters::R9, REG_R9);
    set(TThreadRegisters::R10, REG_R10);
    set(TThreadRegisters::R11, REG_R11);
    set(TThreadRegisters::R12, REG_R12);
    set(TThreadRegisters::R13, REG_R13);
    set(TThreadRegisters::R14, REG_R14);
    set(TThreadRegisters::R15, REG_R15);
    set(TThreadRegisters::Rip, REG_RIP);
    return r;
}

// An address 0x1234 past the start of a module gives 0x1234; outside any known module the raw
// address is kept.
std::uint32_t ModuleRelativeFrame(std::uintptr_t address) {
    std::uintptr_t module = 0;
    std::string fileName;
    if (GetModuleOfAddress(address, module, fileName)) {
        address -= module;
    }
    // Only the low 32 bits are returned, so an offset or raw address above 4 GiB is cut short.
    return static_cast<std::uint32_t>(address);
}

std::optional<TThreadRegisters> TStandInStackTracer::CaptureThread(TThreadId) {
    return std::nullopt;
}

TThreadStack TStandInStackTracer::TraceThread(TThreadId, const TThreadRegisters*) {
    return {};
}

std::string TStandInStackTracer::LocationText(std::uintptr_t address) {
    // The address is padded to 16 hex digits; when a module is found, its file name and the
    // unpadded hex offset into it follow.
    std::string text = Int64ToHexFill(static_cast<std::int64_t>(address), 16, '0');
    std::uintptr_t module = 0;
    std::string fileName;
    if (GetModuleOfAddress(address, module, fileName)) {
        text += " " + ExtractName(fileName) + " + " +
                Int64ToHexFill(static_cast<std::int64_t>(address - module), 1, '0');
    }
    return text;
}

namespace {
std::mutex tracerLock;
std::shared_ptr<IReportStackTracer>& tracerSlot() {
    static std::shared_ptr<IReportStackTracer> tracer = std::make_shared<TStandInStackTracer>();
    return tracer;
}
} // namespace

void SetReportStackTracer(std::shared_ptr<IReportStackTracer> tracer) {
    const std::lock_guard guard(tracerLock);
    tracerSlot() = tracer ? std::move(tracer) : std::make_shared<TStandInStackTracer>();
}

std::shared_ptr<IReportStackTracer> GetReportStackTracer() {
    const std::lock_guard guard(tracerLock);
    return tracerSlot();
}
