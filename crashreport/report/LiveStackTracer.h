#pragma once

#include "crashreport/report/ReportStackTracer.h"

#include <map>
#include <memory>
#include <mutex>
#include <stop_token>

struct TThreadCapture;
class TIQESettings;
struct TReportServices;

// How stack lines are written (the HideUglyItems, ShowRelAddrs and ShowRelLines settings).
struct TStackTextOptions {
    bool hideUglyItems = false;
    bool showRelAddrs = true;
    bool showRelLines = true;
};

// The report's stack tracer over the toolkit's: another thread is stopped with the park
// signal and unwinds itself in its handler; a given context (the failing thread's) is unwound
// where it stands; naming, text and checksums come from the debug maps.
class TLiveStackTracer : public IReportStackTracer {
public:
    explicit TLiveStackTracer(TStackTextOptions options = {});
    ~TLiveStackTracer() override;

    std::optional<TThreadRegisters> CaptureThread(TThreadId thread) override;
    TThreadStack TraceThread(TThreadId thread, const TThreadRegisters* registers) override;
    TThreadStack TraceReturnAddresses(TThreadId thread,
                                      std::span<const std::uintptr_t> addresses) override;
    std::string LocationText(std::uintptr_t address) override;

private:
    std::unique_ptr<TThreadCapture> takeCapture(TThreadId thread,
                                                const TThreadRegisters* registers);
    TThreadStack stackOf(const TThreadCapture& capture) const;

    TStackTextOptions options_;
    std::mutex parkLock_;
    std::mutex capturesLock_;
    // What CaptureThread caught, kept for the TraceThread that follows.
    std::map<TThreadId, std::unique_ptr<TThreadCapture>> captures_;
};

// The identity of a module's minimal map: its "MinDebugInfo" setting; empty when it has none.
std::string MinimalMapIdOfModule(std::uintptr_t moduleAddress);

// The listing of the function around an address, for the "disassembling" section.
std::string DisassemblyAround(std::uintptr_t address, const TIQESettings& settings);

// Connects the debug maps and the stack tracer to the reports: the map hooks, the minimal
// map's identity from the "MinDebugInfo" setting of a module, the live tracer with the main
// settings' text options, and the disassembly hook into the services. Called once when the
// reporter starts.
void InstallLiveStackTracer(TReportServices& services);

// Loads the debug maps of the modules loaded now that are not read or being read yet; does
// nothing before InstallLiveStackTracer. A tenth of a second and more: for a thread that has
// nothing else to do; with more threads the maps are read side by side. A stop request ends
// it after the maps being read.
void WarmDebugMaps(std::stop_token stop = {}, int threads = 1);
