// Closing the main window: the save question, the background threads' time to end, the
// settings saved before the window hides, and the restart after an update.
#include "app/MainWindow.h"
#include "app/ShellState.h"
#include "app/Shutdown.h"
#include "app/ToolWindow.h"
#include "app/ToolWindowTable.h"
#include "engine/ProgramFolder.h"
#include "engine/ProjectQuestions.h"
#include "engine/Vars.h"
#include "web/MyUpdate.h"
#include "web/WebAction.h"
#include "web/WebProtocol.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <exception>
#include <mutex>

namespace {

int runningUploads() {
    Vars& v = vars();
    const std::lock_guard lock(v.services.uploadCountLock);
    return v.services.runningUploadCount;
}

void pauseWithMessages() {
    QThread::msleep(200);
    QCoreApplication::processEvents();
}

} // namespace

ShutdownSteps TForm1::shutdownSteps() {
    return {askSaveWork,
            [] { return vars().services.updaterRunning; },
            stopRunningUpdater,
            runningUploads,
            pauseWithMessages,
            [this] { saveSettingsForShutdown(); },
            [this] { hideForShutdown(); },
            [] { return shellState().handOffRefused; },
            [] { QProcess::startDetached(QString::fromStdString(programFilePath()), {}); }};
}

void TForm1::closeEvent(QCloseEvent* event) {
    // An action waiting for the web service still needs the window; it ends soon by itself.
    if (webActionWaiting()) {
        event->ignore();
        return;
    }
    if (!runShutdown(shutdownSteps(), shellState().restartOnClose)) {
        event->ignore();
        return;
    }
    event->accept();
    // Floating tool windows may still be open; closing this window ends the program.
    QMetaObject::invokeMethod(this, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TForm1::saveSettingsForShutdown() {
    windowBoundsRecorded_ = false;
    TAppSettings& s = vars().services.appSettings;
    s.statsHash = statsGuardHash(vars().services.service.apiKey, s.statsId, s.statsTotalTime);
    try {
        settings(true);
    } catch (const std::exception& e) {
        // The close goes on: the settings of this run are lost, the file keeps the last ones.
        askMessage(e.what(), MessageKind::Error, {ModalResult::Ok});
    }
}

// Windows floating on top of everything would outlive the main window on screen.
void TForm1::hideForShutdown() {
    for (const ToolWindowEntry& entry : toolWindowEntries()) {
        TSpTBXToolWindow* window = toolWindow(entry.number);
        if (window->onTopOfAll()) {
            window->setOnTopOfAll(false);
        }
    }
    hide();
}
