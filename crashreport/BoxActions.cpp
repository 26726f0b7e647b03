/*
 * Carries out the buttons of the exception box and the end of a report's life. RunBoxAction lets
 * the registered action handlers cancel a code first, then sends, saves or shows the report, or
 * closes the box and restarts or ends the program. FinishBugReport completes the report, can wait
 * for its send, and hands over to AutoSaveBugReport, which saves only as the autosave settings
 * allow.
 */
#include "crashreport/BoxActions.h"

#include "crashreport/BugReportFile.h"
#include "crashreport/ExceptionBoxHost.h"
#include "crashreport/ExceptionHandlers.h"
#include "crashreport/ProgramRestart.h"
#include "crashreport/QEException.h"
#include "crashreport/SendBugReport.h"
#include "crashreport/ShowExceptionBox.h"
#include "crashreport/toolkit/NVAssistant.h"

#include <unistd.h>

namespace {

// True when a handler cancelled the action; the assistant step of the handlers runs as the
// box is shown.
bool handlersCancel(TIQEException& exception, int action) {
    bool handled = false;
    // Handlers get the action code as a byte and set handled to cancel it.
    CallExceptionHandlers(1, THandlerListKind::Action, std::uint8_t(action), handled, exception);
    return handled;
}

std::shared_ptr<TIQEException> sharedOf(TIQEException& exception) {
    // shared_from_this needs the exception to be owned by a shared_ptr already, or it throws
    // std::bad_weak_ptr.
    return std::static_pointer_cast<TIQEException>(exception.shared_from_this());
}

} // namespace

bool RunBoxAssistant(TIQEException& exception, const std::string& name) {
    const auto assistant = exception.GetAssistant(name);
    if (!assistant) {
        return false;
    }
    assistant->ShowModal();
    return true;
}

bool RunBoxAction(TIQEException& exception, int code,
                  const std::shared_ptr<IExceptionBoxHost>& host) {
    // Codes 6 and 8 go on even when a handler cancels; like any code not listed below, they return
    // true.
    if (handlersCancel(exception, code) && code != 6 && code != 8) {
        return false;
    }
    switch (code) {
    case 0:
        SendBugReport(exception.BugReport(true),
                      exception.AttachScreenshot() ? exception.Screenshot() : nullptr, host,
                      sharedOf(exception), exception.GetSendInBackgr(), false);
        break;
    case 1:
        SaveBugReportFile("", exception.BugReport(true), exception, false,
                          [&host](const std::string& folder, const std::string& name) {
                              return host->chooseSaveFile(folder, name);
                          });
        break;
    case 2:
        host->setReport(exception.BugReport(true), BoxReportParts(exception));
        break;
    // Codes 9 and 10 close the box and finish the report, waiting for its send, before restarting
    // or leaving.
    case 9:
        host->close();
        FinishBugReport(exception, true);
        RestartProgram();
    case 10:
        host->close();
        FinishBugReport(exception, true);
        CloseApplication();
    default:
        break;
    }
    return true;
}

void FinishBugReport(TIQEException& exception, bool wait) {
    if (!exception.ReportComplete()) {
        exception.BugReport(true);
    }
    // The send ends first, so that a report it could not send is saved. Its time limits
    // bound the wait; should a peer still keep it going, the program does not wait for ever.
    if (wait) {
        exception.WaitForSendThread(SendWaitLimit);
    }
    AutoSaveBugReport(exception, true);
}

void AutoSaveBugReport(TIQEException& exception, bool sendingOver) {
    // Skips when autosave is off; with save-if-not-sent on, saves only once sending is over and
    // failed, e.g. sendingOver false returns here.
    if (!exception.GetAutoSave() ||
        (exception.GetAutoSaveIfNotSent() && !(sendingOver && !exception.Sent()))) {
        return;
    }
    if (!exception.TakeFirstAutoSave()) {
        return;
    }
    // Handlers are asked as for code 1, the save action, so one that cancels saving also cancels
    // the autosave.
    if (handlersCancel(exception, 1)) {
        return;
    }
    SaveBugReportFile("", exception.BugReport(true), exception, true);
}

void CloseApplication() {
    // Ends the process at once with status 1, running no atexit handlers or static destructors.
    _exit(1);
}
