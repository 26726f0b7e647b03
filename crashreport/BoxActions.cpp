#include "crashreport/BoxActions.h"

#include "crashreport/BugReportFile.h"
#include "crashreport/ExceptionBoxHost.h"
#include "crashreport/QEException.h"
#include "crashreport/SendBugReport.h"
#include "crashreport/ShowExceptionBox.h"

#include <mutex>
#include <unistd.h>

namespace {

std::mutex hooksLock;
TBoxActionHooks& hooks() {
    static TBoxActionHooks current;
    return current;
}

std::shared_ptr<TIQEException> sharedOf(TIQEException& exception) {
    return std::static_pointer_cast<TIQEException>(exception.shared_from_this());
}

} // namespace

void SetBoxActionHooks(TBoxActionHooks hooks_) {
    const std::lock_guard guard(hooksLock);
    hooks() = std::move(hooks_);
}

TBoxActionHooks BoxActionHooks() {
    const std::lock_guard guard(hooksLock);
    return hooks();
}

bool RunBoxAssistant(TIQEException& exception, const std::string& name) {
    const TBoxActionHooks current = BoxActionHooks();
    return current.runAssistant && current.runAssistant(exception, name);
}

bool RunBoxAction(TIQEException& exception, int code,
                  const std::shared_ptr<IExceptionBoxHost>& host) {
    const TBoxActionHooks current = BoxActionHooks();
    const bool cancelled = current.callHandlers && current.callHandlers(exception, code);
    if (cancelled && code != 6 && code != 8) {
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
    case 9:
        host->close();
        FinishBugReport(exception, true);
        if (current.restart) {
            current.restart(exception);
        }
        CloseApplication();
    case 10:
        host->close();
        FinishBugReport(exception, true);
        if (current.close) {
            current.close();
        }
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
    // The send ends first, so that a report it could not send is saved.
    if (wait) {
        exception.WaitForSendThread();
    }
    AutoSaveBugReport(exception, true);
}

void AutoSaveBugReport(TIQEException& exception, bool sendingOver) {
    if (!exception.GetAutoSave() ||
        (exception.GetAutoSaveIfNotSent() && !(sendingOver && !exception.Sent()))) {
        return;
    }
    if (!exception.TakeFirstAutoSave()) {
        return;
    }
    const TBoxActionHooks current = BoxActionHooks();
    if (current.callHandlers && current.callHandlers(exception, 1)) {
        return;
    }
    SaveBugReportFile("", exception.BugReport(true), exception, true);
}

void CloseApplication() {
    _exit(1);
}
