/*
 * Implements the report's stack tracer on top of the toolkit's capture and trace calls.
 * CaptureThread parks another thread, keeps its capture under the thread id and returns its
 * registers. TraceThread takes that capture back when the registers still match; otherwise it
 * unwinds afresh from the given registers or from the caller. InstallLiveStackTracer wires
 * everything into the services and sets the flag that WarmDebugMaps checks.
 */
#include "crashreport/report/LiveStackTracer.h"

#include "crashreport/capture/FaultHooks.h"
#include "crashreport/capture/ThreadNames.h"
#include "crashreport/report/QEException.h"
#include "crashreport/report/ReportServices.h"
#include "crashreport/settings/QESettings.h"
#include "crashreport/system/ReporterSystem.h"
#include "crashreport/toolkit/disasm/FunctionParser.h"
#include "crashreport/toolkit/maps/MapFile.h"
#include "crashreport/toolkit/stack/StackTracer.h"
#include "crashreport/toolkit/stack/ThreadStacks.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

TThreadRegisters registersOf(const TThreadCapture& capture) {
    ucontext_t context{};
    // Places the capture's saved general registers in a signal context, so the toolkit's context
    // conversion can produce the register record.
    std::copy(std::begin(capture.registers), std::end(capture.registers),
              context.uc_mcontext.gregs);
    return RegistersFromSignalContext(&context);
}

// Unwinds a thread from registers: its stack above them must be as it was when they were taken
// (the thread waits in a signal handler, or it is the caller, deeper down).
std::unique_ptr<TThreadCapture> captureFromRegisters(TThreadId thread,
                                                     const TThreadRegisters& registers) {
    ucontext_t context{};
    RegistersToSignalContext(registers, &context);
    const auto snapshot = std::make_unique<TAddressSnapshot>();
    TakeAddressSnapshot(*snapshot);
    auto capture = std::make_unique<TThreadCapture>();
    CaptureFromContext(context, *snapshot, *capture);
    capture->threadId = static_cast<pid_t>(thread);
    capture->captured = true;
    return capture;
}

std::unique_ptr<TThreadCapture> captureCurrentThread() {
    const auto snapshot = std::make_unique<TAddressSnapshot>();
    TakeAddressSnapshot(*snapshot);
    auto capture = std::make_unique<TThreadCapture>();
    CaptureCurrentThread(*snapshot, *capture);
    return capture;
}

std::atomic<bool> liveTracerInstalled{false};

std::uintptr_t programModuleBase() {
    return FindMapFile(0)->moduleHandle();
}

} // namespace

TLiveStackTracer::TLiveStackTracer(TStackTextOptions options) : options_(options) {}

TLiveStackTracer::~TLiveStackTracer() = default;

std::optional<TThreadRegisters> TLiveStackTracer::CaptureThread(TThreadId thread) {
    // Allocated before the thread stops: it may hold the allocator's lock.
    auto capture = std::make_unique<TThreadCapture>();
    {
        const std::lock_guard guard(parkLock_);
        const auto parked = ParkThread(static_cast<pid_t>(thread));
        // A thread that did not answer the park signal yields no capture. The parked threads are
        // released on both paths before returning, so none stays stopped.
        const bool answered = !parked.empty() && parked.front().captured;
        if (answered) {
            *capture = parked.front();
        }
        ReleaseParkedThreads();
        if (!answered) {
            return std::nullopt;
        }
    }
    // Registers are read off the capture before it moves into the map. The map has its own lock,
    // so storing and taking captures need not wait on parking.
    const TThreadRegisters registers = registersOf(*capture);
    const std::lock_guard guard(capturesLock_);
    captures_[thread] = std::move(capture);
    return registers;
}

std::unique_ptr<TThreadCapture> TLiveStackTracer::takeCapture(TThreadId thread,
                                                              const TThreadRegisters* registers) {
    {
        const std::lock_guard guard(capturesLock_);
        const auto kept = captures_.find(thread);
        if (kept != captures_.end()) {
            auto capture = std::move(kept->second);
            captures_.erase(kept);
            // A kept capture is removed in every case. It is used when no registers are given or
            // when they equal its own; otherwise it is dropped and the stack is unwound from the
            // given registers.
            if (!registers || registersOf(*capture) == *registers) {
                return capture;
            }
        }
    }
    if (registers) {
        return captureFromRegisters(thread, *registers);
    }
    // Without registers or a kept capture, only the calling thread can be unwound; id 0 is treated
    // as that thread.
    if (thread == 0 || thread == CurrentThreadId()) {
        return captureCurrentThread();
    }
    return nullptr;
}

TThreadStack TLiveStackTracer::TraceThread(TThreadId thread, const TThreadRegisters* registers) {
    const auto capture = takeCapture(thread, registers);
    // No capture, or a capture with zero frames, gives a default-constructed stack.
    if (!capture || capture->frameCount == 0) {
        return {};
    }
    return stackOf(*capture);
}

TThreadStack TLiveStackTracer::TraceReturnAddresses(TThreadId thread,
                                                    std::span<const std::uintptr_t> addresses) {
    const auto capture = std::make_unique<TThreadCapture>();
    CaptureFromReturnAddresses(addresses, *capture);
    capture->threadId = static_cast<pid_t>(thread);
    // The given addresses become frames directly, without unwinding. If none are usable, the stack
    // is empty.
    return capture->frameCount == 0 ? TThreadStack{} : stackOf(*capture);
}

TThreadStack TLiveStackTracer::stackOf(const TThreadCapture& capture) const {
    TTraceOptions options;
    options.hideUglyItems = options_.hideUglyItems;
    options.showRelAddrs = options_.showRelAddrs;
    options.showRelLines = options_.showRelLines;
    TTraceResult result;
    TraceCapturedThread(capture, options, result);
    TThreadStack stack;
    stack.traced = !result.items.empty();
    stack.text = std::move(result.text);
    const std::uintptr_t program = programModuleBase();
    for (const TStackItem& item : result.items) {
        stack.frames.push_back(StackItemChecksum(item));
        // The stack counts for the checksum as soon as one frame lies in the program's own module.
        // A zero base never matches.
        stack.countsForCrc = stack.countsForCrc || (program != 0 && item.moduleBase == program);
    }
    stack.pendingFields = std::move(result.minimalMaps);
    return stack;
}

std::string TLiveStackTracer::LocationText(std::uintptr_t address) {
    return StackAddrToText(address, options_.showRelAddrs, options_.showRelLines);
}

std::string MinimalMapIdOfModule(std::uintptr_t moduleAddress) {
    const auto settings = GetAddressSettings(moduleAddress);
    return settings ? settings->GetString("MinDebugInfo") : std::string();
}

std::string DisassemblyAround(std::uintptr_t address, const TIQESettings& settings) {
    std::string module, unit, function;
    std::int32_t line = 0;
    std::uintptr_t entry = 0;
    if (address == 0 || !GetAddressInfo(address, module, unit, line, entry, function) ||
        entry == 0) {
        return {};
    }
    TFunctionInfo info;
    TListingOptions options;
    // A negative disassembly limit from the settings is clamped to 0.
    options.lineLimit = std::max(0, settings.GetLimitDisAsm());
    return ParseFunction(entry, address, info, options);
}

void InstallLiveStackTracer(TReportServices& services) {
    InstallDebugMapHooks();
    SetMinimalMapIdSource(MinimalMapIdOfModule);
    TStackTextOptions options;
    // Missing or invalid main settings leave the default text options: all items shown, with
    // relative addresses and lines on.
    if (const auto settings = GetMainSettings(); settings && settings->IsValid()) {
        options = {settings->GetHideUglyItems(), settings->GetShowRelAddrs(),
                   settings->GetShowRelLines()};
    }
    services.stackTracer.Set(std::make_shared<TLiveStackTracer>(options));
    services.disassembly.Set(DisassemblyAround);
    // Set last, so WarmDebugMaps does work only once the map hooks and the tracer are in place.
    liveTracerInstalled = true;
}

void WarmDebugMaps(std::stop_token stop, int threads) {
    if (!liveTracerInstalled) {
        return;
    }
    const std::vector<TModuleListEntry> modules = ListModules();
    std::atomic<std::size_t> next{0};
    const auto readSome = [&] {
        // Each worker claims the next module index from the shared counter, so no module is read
        // twice. A stop request is checked before each read.
        for (std::size_t i = next++; i < modules.size() && !stop.stop_requested(); i = next++) {
            PreloadMapFile(modules[i].handle);
        }
    };
    // Declared after modules and next, so the joining threads are destroyed first and finish
    // before the data they reference goes away.
    std::vector<std::jthread> helpers;
    for (int i = 1; i < threads; ++i) {
        try {
            helpers.push_back(StartReporterThread([&] {
                return std::jthread([&] {
                    BeginReporterThread();
                    readSome();
                });
            }));
        } catch (const std::system_error&) {
            break;
        }
    }
    readSome();
}
