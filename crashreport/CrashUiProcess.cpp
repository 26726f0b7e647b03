/*
 * Starts the crash-UI helper process and keeps it for the rest of the reporter.
 * StartCrashUiProcess launches it on a background thread so the caller does not wait. Once
 * started, the helper is installed as the exception box and only then stored in a shared record
 * under a mutex, which CrashUiProcess reads. EndCrashUiProcess joins that thread, clears the show
 * handler, box host and assistant hookup, and then drops the helper. ShowReporterError writes to
 * stderr and, when a display exists, asks a helper to show an error box, starting one on the spot
 * if none is stored.
 */
#include "crashreport/CrashUiProcess.h"

#include "crashreport/AssistantBridge.h"
#include "crashreport/HelperBoxHost.h"
#include "crashreport/ProgramRestart.h"
#include "crashreport/QEException.h"
#include "crashreport/ThreadNames.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

struct SharedProcess {
    std::mutex lock;
    std::shared_ptr<CrashUiHelper> helper;
    std::thread starter;
};

SharedProcess& shared() {
    // Allocated and never deleted, so the record stays usable even while statics are destroyed at
    // exit.
    static auto* const instance = new SharedProcess;
    return *instance;
}

std::shared_ptr<CrashUiHelper> startHelper() {
    std::string why;
    std::shared_ptr<CrashUiHelper> helper = CrashUiHelper::start(RecordedProgramPath(), 0, &why);
    if (!helper) {
        std::fprintf(stderr, "crash reporter: no crash-UI process (%s)\n", why.c_str());
    }
    return helper;
}

void startInBackground() {
    NameThread(CurrentThreadId(), "-");
    std::shared_ptr<CrashUiHelper> helper = startHelper();
    if (!helper) {
        return;
    }
    InstallExceptionBox(helper);
    // Stored only after InstallExceptionBox, so CrashUiProcess never hands out a helper that is
    // not yet installed.
    const std::lock_guard guard(shared().lock);
    shared().helper = std::move(helper);
}

// A box on the offscreen platform would wait for a click nobody can give.
bool screenAvailable() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) &&
           !(platform && std::strcmp(platform, "offscreen") == 0);
}

} // namespace

void StartCrashUiProcess() {
    SharedProcess& process = shared();
    const std::lock_guard guard(process.lock);
    // While a starter thread exists, running or finished but not joined, a second call starts
    // nothing; only EndCrashUiProcess resets it.
    if (!process.starter.joinable()) {
        process.starter = std::thread(startInBackground);
    }
}

void EndCrashUiProcess() {
    SharedProcess& process = shared();
    // Joined before taking the lock, because startInBackground takes the same lock at its end.
    if (process.starter.joinable()) {
        process.starter.join();
    }
    SetExceptionShowHandler({});
    SetExceptionBoxHost({});
    ShowAssistantsInHelper(nullptr);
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
        // A helper started here is not stored in the shared record, so it goes when this function
        // returns.
        helper = startHelper();
    }
    if (helper) {
        // The request carries the text first and the caption second.
        helper->request({CrashUiMessage::BoxError, {text, caption}});
    }
}
