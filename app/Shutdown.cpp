#include "app/Shutdown.h"

#include "app/ShellState.h"

namespace {

bool threadsBusy(const ShutdownSteps& steps) {
    return steps.updaterRunning() || steps.runningUploads() >= 1;
}

// Gives background threads bounded time to end; a thread still running is abandoned.
void waitForThreads(const ShutdownSteps& steps, int passes, const std::function<bool()>& done) {
    for (int pass = 0; pass < passes && !done() && threadsBusy(steps); ++pass) {
        steps.pause();
    }
}

} // namespace

bool runShutdown(const ShutdownSteps& steps, bool restart) {
    ShellState& shell = shellState();
    // A close asked during the question or the waits is refused at once.
    if (shell.closeRunning) {
        return false;
    }
    shell.closeRunning = true;
    if (!steps.askSaveWork()) {
        shell.closeRunning = false;
        return false;
    }
    shell.shutdownInProgress = true;
    if (steps.updaterRunning()) {
        steps.stopUpdater();
    }
    waitForThreads(steps, shutdownFirstWaitPasses, [] { return false; });
    steps.saveSettings();
    steps.hideWindows();
    shell.mainWindowClosed = true;
    if (restart) {
        steps.startNewCopy();
    }
    waitForThreads(steps, shutdownFinalWaitPasses, steps.handOffRefused);
    return true;
}
