#pragma once

#include "crashreport/box/AssistantBridge.h"
#include "crashreport/box/ExceptionBoxHost.h"
#include "crashreport/capture/FallbackException.h"
#include "crashreport/flow/ExceptionHandlers.h"
#include "crashreport/flow/HandleException.h"
#include "crashreport/report/BugReportHeader.h"
#include "crashreport/report/QEException.h"
#include "crashreport/report/ReportStackTracer.h"
#include "crashreport/send/SendBugReport.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The process's own ends: the report finished, a new copy started, the process ended at once.
TFlowEnds ProgramEnds();

// One replaceable service. Readers get a copy, so a service never runs under the slot's lock
// and may replace slots itself; callable from any thread, never from a signal handler.
template <typename T> class TServiceSlot {
public:
    TServiceSlot() = default;
    explicit TServiceSlot(T initial) : value_(std::move(initial)) {}

    void Set(T value) {
        const std::lock_guard guard(lock_);
        value_ = std::move(value);
    }
    T Get() const {
        const std::lock_guard guard(lock_);
        return value_;
    }

private:
    mutable std::mutex lock_;
    T value_{};
};

// Everything the handling of a failure reaches outside its own units, in the order a failure
// meets them. Start-up fills it (the automatic actions first, the box once the crash-UI
// process runs) and hands it to the handling thread; tests put stand-ins in the slots.
//
// The way from a fault to the box and back:
//   fault hook -> HandleException (failing thread) -> pipe -> handling thread, which reads
//   flowActions (prepareWindows, settingsFor), runs the handlers and the report, then
//   showException -> ShowExceptionBox -> boxHost (HelperBoxHost: the crash-UI process over
//   its socket);
//   box events -> RunBoxAction -> SendBugReport (sendChannels, progressView) or the box's
//   assistants (assistantStep, assistants); after the box flowActions.finish
//   (FinishBugReport), flowEnds.restart or flowEnds.endProcess, which the box's Restart and
//   Close take too; automatic sends and copies go through flowActions.sendBugReport and
//   copyToClipboard.
struct ReporterServices {
    // The exception object of a fault signal without one; read on the handling thread. Set by
    // InstallFallbackExceptClass unless the program set its own.
    std::atomic<TFallbackExceptCreator> fallbackExceptCreator{nullptr};
    // The handling's automatic actions; a missing one does nothing (settingsFor: the module's
    // settings). Set by InstallExceptionBox.
    TServiceSlot<TExceptionFlowActions> flowActions;
    // How a handling ends, by the rules or by the box: ProgramEnds unless replaced.
    TServiceSlot<TFlowEnds> flowEnds{ProgramEnds()};
    // Where the machine and process fields of the report header come from; the application
    // object adds the display mode.
    TServiceSlot<THeaderSources> headerSources{LiveHeaderSources()};
    // The report's stack tracer (none: the stand-in). Set by InstallLiveStackTracer.
    TServiceSlot<std::shared_ptr<IReportStackTracer>> stackTracer;
    // The listing of the "disassembling" section (none: no section). Set by
    // InstallLiveStackTracer.
    TServiceSlot<TDisassemblyHook> disassembly;
    // The window of the "Please wait..." and sending alerts (none: no alert). Set by the
    // application object, then by the crash-UI process once it runs.
    TServiceSlot<TProgressViewMaker> progressView;
    // Shows the exception: the box, an assistant or a simple box (none: nothing is shown). Set
    // by InstallExceptionBox once the crash-UI process runs.
    TServiceSlot<TExceptionShowHandler> showException;
    // Where the exception box runs (none: no box). Set once the crash-UI process runs, which
    // is started again when it has gone.
    TServiceSlot<TBoxHostMaker> boxHost;
    // The page the box's credit line opens; empty: none.
    TServiceSlot<std::string> creditPage;
    // The assistant step of send, save and print over the box (none: no assistant), and where
    // assistants are shown (none: no assistant is made). Set by InstallExceptionBox.
    TServiceSlot<TAssistantStep> assistantStep;
    TServiceSlot<AssistantBridge> assistants;
    // The channels a send may take; none: the system's, read at the first send.
    TServiceSlot<std::optional<TSendChannels>> sendChannels;

    // A box host by boxHost's maker; nullptr without one.
    std::shared_ptr<IExceptionBoxHost> MakeBoxHost() const;
    // A window for a "Please wait..." or sending alert; nullptr without a view maker.
    std::shared_ptr<ProgressAlertView> MakeProgressView() const;
    // The report's stack tracer: the one set, else the stand-in.
    std::shared_ptr<IReportStackTracer> StackTracer() const;
};

// The process's one set of services: made on first use (the reporter's start-up, or a test)
// and never freed, so that a thread still running at exit finds it.
ReporterServices& Services();
