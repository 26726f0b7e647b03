#pragma once

#include "crashreport/report/BugReportHeader.h"
#include "crashreport/report/QEException.h"
#include "crashreport/report/ReportStackTracer.h"
#include "crashreport/system/ServiceSlot.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// Shows the named assistant modally over the box: nothing when no assistant of that name
// exists, else whether it ended with OK (its outputs then handed to the exception). Installed
// by the box; without one no assistant is shown.
using TAssistantStep = std::function<std::optional<bool>(
    std::uintptr_t window, TIQEException& exception, const std::string& assistantName)>;

// What an exception object reaches outside the report: each exception is handed these when it
// is made (TExceptionRequest::services); one without them shows nothing and uses the stand-ins.
struct TReportServices {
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
    // The assistant step of send, save and print over the box (none: no assistant). Set by
    // InstallExceptionBox.
    TServiceSlot<TAssistantStep> assistantStep;

    // A window for a "Please wait..." or sending alert; nullptr without a view maker.
    std::shared_ptr<ProgressAlertView> MakeProgressView() const;
    // The report's stack tracer: the one set, else the stand-in.
    std::shared_ptr<IReportStackTracer> StackTracer() const;
};
