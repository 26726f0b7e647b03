#include "crashreport/box/CrashUiProcess.h"

#include "crashreport/box/BoxServices.h"
#include "crashreport/box/HelperBoxHost.h"
#include "crashreport/capture/FaultHooks.h"
#include "crashreport/flow/ProgramRestart.h"
#include "crashreport/toolkit/channel/HelperProgressView.h"

#include <QGuiApplication>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

struct SharedProcess {
    std::mutex lock;
    std::shared_ptr<CrashUiHelper> helper;
    std::thread starter;
    std::mutex restartLock; // one restart at a time, without holding up the readers of helper
};

SharedProcess& shared() {
    static auto* const instance = new SharedProcess;
    return *instance;
}

// A box needs a display somebody looks at: one the windowing system has, not the offscreen or
// minimal platform, where a box would wait for a click nobody can give.
bool screenAvailable() {
    QString platform = QGuiApplication::platformName();
    if (platform.isEmpty()) {
        platform = QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM")).section(':', 0, 0);
    }
    const bool x11 = qEnvironmentVariableIsSet("DISPLAY");
    const bool wayland = qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    if (platform.isEmpty()) {
        return x11 || wayland;
    }
    if (platform == "offscreen" || platform.startsWith("minimal")) {
        return false;
    }
    if (platform == "xcb") {
        return x11;
    }
    return !platform.startsWith("wayland") || wayland;
}

std::shared_ptr<CrashUiHelper> startHelper() {
    std::string why;
    std::shared_ptr<CrashUiHelper> helper = CrashUiHelper::start(RecordedProgramPath(), 0, &why);
    if (!helper) {
        std::fprintf(stderr, "crash reporter: no crash-UI process (%s)\n", why.c_str());
    }
    return helper;
}

std::shared_ptr<CrashUiHelper> runningHelper(TBoxServices& services);

// The box and the report's progress window reach the process through runningHelper.
void useHelper(TBoxServices& services, const std::shared_ptr<CrashUiHelper>& helper) {
    InstallExceptionBox(services, helper);
    services.boxHost.Set([&services]() -> std::shared_ptr<IExceptionBoxHost> {
        const std::shared_ptr<CrashUiHelper> running = runningHelper(services);
        return running ? std::make_shared<HelperBoxHost>(running) : nullptr;
    });
    services.flow.report->progressView.Set([&services]() -> std::shared_ptr<ProgressAlertView> {
        const std::shared_ptr<CrashUiHelper> running = runningHelper(services);
        return running ? std::make_shared<HelperProgressView>(running) : nullptr;
    });
    const std::lock_guard guard(shared().lock);
    shared().helper = helper;
}

// The crash-UI process once it runs; one that has gone (killed, or failed itself) is started
// again, so that the next failure still shows its box.
std::shared_ptr<CrashUiHelper> runningHelper(TBoxServices& services) {
    SharedProcess& process = shared();
    const std::lock_guard restarting(process.restartLock);
    std::shared_ptr<CrashUiHelper> helper = CrashUiProcess();
    if (!helper || helper->running()) {
        return helper;
    }
    std::fprintf(stderr, "crash reporter: the crash-UI process %d has gone; starting it again\n",
                 static_cast<int>(helper->pid()));
    helper = startHelper();
    if (helper) {
        useHelper(services, helper);
    }
    return helper;
}

void startInBackground(TBoxServices& services) {
    BeginReporterThread();
    if (std::shared_ptr<CrashUiHelper> helper = startHelper()) {
        useHelper(services, helper);
    }
}

} // namespace

void StartCrashUiProcess(TBoxServices& services) {
    SharedProcess& process = shared();
    const std::lock_guard guard(process.lock);
    if (!process.starter.joinable() && screenAvailable()) {
        process.starter =
            StartReporterThread([&] { return std::thread(startInBackground, std::ref(services)); });
    }
}

void EndCrashUiProcess(TBoxServices& services) {
    SharedProcess& process = shared();
    if (process.starter.joinable()) {
        process.starter.join();
    }
    services.flow.report->showException.Set({});
    services.boxHost.Set({});
    services.assistants.Set({});
    const std::lock_guard guard(process.lock);
    process.helper.reset();
    process.starter = {};
}

std::shared_ptr<CrashUiHelper> CrashUiProcess() {
    const std::lock_guard guard(shared().lock);
    return shared().helper;
}

void ShowReporterError(const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr); // the program ends without flushing its streams
    if (!screenAvailable()) {
        return;
    }
    std::shared_ptr<CrashUiHelper> helper = CrashUiProcess();
    if (!helper) {
        helper = startHelper();
    }
    if (helper) {
        helper->request({CrashUiMessage::BoxError, {text, caption}});
    }
}
