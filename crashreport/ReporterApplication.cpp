/*
 * Wires the crash reporter into the GUI application when it is given the services from StartUp. It
 * registers the main-thread window and the pause check, starts the freeze watchdog if the settings
 * ask for it, and installs a progress view factory backed by the crash-UI process. It also feeds
 * the display mode to the report header, and the destructor undoes these steps in reverse order.
 * The display mode is cached as text under a mutex: the main thread refreshes it from screen
 * signals, and any thread reads it through currentDisplayMode. notify reports exceptions that
 * escape event delivery and lets the program go on.
 */
#include "crashreport/ReporterApplication.h"

#include "crashreport/ReporterServices.h"
#include "crashreport/box/CrashUiProcess.h"
#include "crashreport/capture/FaultHooks.h"
#include "crashreport/capture/FreezeWatchdog.h"
#include "crashreport/capture/MainThreadReceiver.h"
#include "crashreport/capture/ThreadPause.h"
#include "crashreport/flow/HandleException.h"
#include "crashreport/report/BugReportHeader.h"
#include "crashreport/report/QEException.h"
#include "crashreport/settings/QESettings.h"
#include "crashreport/toolkit/channel/HelperProgressView.h"
#include "crashreport/toolkit/stack/ThreadStacks.h"

#include <QScreen>
#include <QTimer>
#include <mutex>

namespace {

// The display mode as the report header writes it, kept up to date in the main thread, so
// that the handling thread never touches a screen object.
struct DisplayMode {
    std::mutex lock;
    std::string text;
};
DisplayMode displayMode;

// Without a primary screen the text becomes empty; otherwise it reads, for example, "1920x1080, 24
// bit".
void updateDisplayMode() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    std::string text;
    if (screen) {
        const QSize size = screen->size();
        text = std::to_string(size.width()) + "x" + std::to_string(size.height()) + ", " +
               std::to_string(screen->depth()) + " bit";
    }
    const std::lock_guard guard(displayMode.lock);
    displayMode.text = std::move(text);
}

std::string currentDisplayMode() {
    const std::lock_guard guard(displayMode.lock);
    return displayMode.text;
}

// Refreshes happen only on geometry changes and primary-screen switches; connections made to
// earlier primary screens are not removed.
void watchDisplayMode(QGuiApplication& application, TReportServices& services) {
    updateDisplayMode();
    const auto follow = [](QScreen* screen) {
        if (screen) {
            QObject::connect(screen, &QScreen::geometryChanged, qApp, updateDisplayMode);
        }
    };
    follow(QGuiApplication::primaryScreen());
    QObject::connect(&application, &QGuiApplication::primaryScreenChanged, &application,
                     [follow](QScreen* screen) {
                         follow(screen);
                         updateDisplayMode();
                     });
    // The whole source set is copied, changed and written back, so the other header sources keep
    // their values.
    THeaderSources sources = services.headerSources.Get();
    sources.displayMode = currentDisplayMode;
    services.headerSources.Set(std::move(sources));
}

} // namespace

TReporterApplication::TReporterApplication(int& argc, char** argv, ReporterServices* services)
    : QApplication(argc, argv), services_(services) {
    if (!services_) {
        return;
    }
    TReportServices& report = *services_->flow.report;
    RegisterMainThreadWindow();
    InstallThreadPauseCheck();
    if (GetMainSettings()->GetCheckFreeze()) {
        StartFreezeWatchdog();
    }
    // The factory is evaluated on each use and yields null while no crash-UI process is running.
    report.progressView.Set([]() -> std::shared_ptr<ProgressAlertView> {
        const std::shared_ptr<CrashUiHelper> helper = CrashUiProcess();
        return helper ? std::make_shared<HelperProgressView>(helper) : nullptr;
    });
    watchDisplayMode(*this, report);
    // Once start-up is over, so that the main window does not wait for it; a failure before
    // that goes by the automatic rules.
    QTimer::singleShot(2000, this, [this] { StartCrashUiProcess(services_->box); });
}

TReporterApplication::~TReporterApplication() {
    if (!services_) {
        return;
    }
    TReportServices& report = *services_->flow.report;
    THeaderSources sources = report.headerSources.Get();
    // The display-mode source and the progress view are cleared before the other hooks are
    // removed, so later reports stop reaching into this object.
    sources.displayMode = {};
    report.headerSources.Set(std::move(sources));
    report.progressView.Set({});
    StopFreezeWatchdog();
    RemoveThreadPauseCheck();
    UnregisterMainThreadWindow();
}

int TReporterApplication::exec() {
    // A zero-delay timer fires only once the event loop is running, so freeze counting starts at
    // the loop's first pass.
    QTimer::singleShot(0, QCoreApplication::instance(), StartFreezeCounting);
    return QApplication::exec();
}

bool TReporterApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        const THiddenFrames ownFrames(__builtin_frame_address(0));
        // The exception is reported with its origin marked as notify, and then swallowed.
        ReportCaughtException(0, true, SourceApplicationNotify);
    }
    // Reached only after a caught exception: the event counts as not handled.
    return false;
}
