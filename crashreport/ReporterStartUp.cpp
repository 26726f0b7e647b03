#include "crashreport/ReporterStartUp.h"

#include "crashreport/ReporterServices.h"
#include "crashreport/box/CrashUiProcess.h"
#include "crashreport/box/HelperBoxHost.h"
#include "crashreport/capture/EmergencyReserve.h"
#include "crashreport/capture/FallbackException.h"
#include "crashreport/capture/FaultHooks.h"
#include "crashreport/capture/ThreadHooks.h"
#include "crashreport/capture/ThreadNames.h"
#include "crashreport/flow/HandleException.h"
#include "crashreport/flow/ProgramRestart.h"
#include "crashreport/flow/TraceProcess.h"
#include "crashreport/report/LiveStackTracer.h"
#include "crashreport/report/ReportPlugins.h"
#include "crashreport/report/ReportTempFolder.h"
#include "crashreport/settings/QESettings.h"

#include <cstdlib>
#include <memory>

namespace {

constexpr const char* errorCaption = "qelExcept";

struct Installation {
    bool started = false;
    bool installed = false;
    std::shared_ptr<TIQESettings> settings;
    void* mainStack = nullptr;
};
Installation installation;

// Made on the first start and never freed, so that a thread still running at exit finds them;
// a start after a shut-down takes them up again.
ReporterServices& processServices() {
    static auto* const services = new ReporterServices;
    return *services;
}

// The internal errors end the program, which cannot run without its reporter; never with 0.
[[noreturn]] void endWithInternalError(const std::string& text) {
    ShowReporterError(errorCaption, text);
    std::_Exit(1);
}

ReporterServices* installedServices() {
    return installation.installed ? &processServices() : nullptr;
}

TStartUpStepObserver stepObserver = nullptr;

void stepDone(const char* step) {
    if (stepObserver) {
        stepObserver(step);
    }
}

// All that a handling needs is in place before the fault hooks go in, so that from the moment
// they are in a fault is reported, never lost in a half-made reporter.
void installHooks(ReporterServices& services) {
    SetThreadInfo(MainThreadId(), {}, "main thread", {});
    installation.mainStack = InstallAlternateStack();
    InstallThreadHooks();
    if (!StartHandleExceptionThread(services.flow)) {
        endWithInternalError("internal error. please notify " +
                             installation.settings->GetMailAddr());
    }
    MakeEmergencyReserve();
    InstallLiveStackTracer(*services.flow.report);
    RegisterStandardReportPlugins();
    // The automatic actions work from now on; the box once the crash-UI process is ready.
    InstallExceptionBox(services.box, nullptr);
    InstallFaultHooks();
    stepDone("fault hooks");
    GiveAlternateStacksToRunningThreads();
    stepDone("alternate stacks");
    StartTraceListener(services.flow);
    stepDone("trace listener");
}

} // namespace

ReporterServices* StartUp(int argc, char** argv) {
    if (installation.started) {
        return installedServices();
    }
    installation.started = true;
    // What the handling reaches beyond its own units; the hooks below fill it.
    ReporterServices& services = processServices();
    RecordProgramCommandLine(argc, argv);
    InstallFallbackExceptClass(services.flow.fallbackExceptCreator);
    TakeOverFromRestart(services.flow.exceptionTimes);
    DeleteReportTempFolder();
    installation.settings = GetMainSettings();
    installation.installed = installation.settings && installation.settings->IsValid() &&
                             installation.settings->GetEnabled();
    if (installation.installed) {
        installHooks(services);
    } else {
        installation.settings.reset();
    }
    return installedServices();
}

void ShutDown() {
    if (!installation.started) {
        return;
    }
    if (installation.installed) {
        StopTraceListener();
        UnregisterStandardReportPlugins();
        RemoveThreadHooks();
        // No fault may meet hooks without a handling thread behind them.
        RemoveFaultHooks();
        StopHandleExceptionThread();
        RemoveAlternateStack(installation.mainStack);
        SetThreadInfo(MainThreadId(), {}, {}, {});
        ReleaseEmergencyReserve();
        EndCrashUiProcess(processServices().box);
    }
    installation = {};
}

void SetStartUpStepObserver(TStartUpStepObserver observer) {
    stepObserver = observer;
}
