#include "crashreport/box/BoxActions.h"

#include "crashreport/box/BoxServices.h"
#include "crashreport/box/CrashUiProcess.h"
#include "crashreport/box/ExceptionBoxHost.h"
#include "crashreport/box/RunAssistant.h"
#include "crashreport/box/ShowExceptionBox.h"
#include "crashreport/flow/ExceptionHandlers.h"
#include "crashreport/report/BugReportFile.h"
#include "crashreport/report/QEException.h"
#include "crashreport/send/SendBugReport.h"
#include "crashreport/settings/QEFields.h"
#include "crashreport/system/ReportPaths.h"
#include "crashreport/toolkit/forms/NVAssistant.h"

namespace {

// True when a handler (or, from the box, the user in the action's assistant) cancelled the
// action. What the program does on its own runs no assistant.
bool handlersCancel(TIQEException& exception, int action, bool fromBox) {
    bool handled = false;
    CallExceptionHandlers(fromBox ? 1 : 0, THandlerListKind::Action, std::uint8_t(action), handled,
                          exception);
    return handled;
}

// The automatic save found no writable place: the user learns that the report is lost.
void tellReportLost(TIQEException& exception) {
    const std::string path = MakeFullPath(GetBugReportFolder(exception));
    if (!ExtractName(path).empty()) {
        ShowReporterError("qelExcept", "The bug report could not be saved: neither " + path +
                                           " nor the user's data or runtime folder took it.");
    }
}

std::string outputValue(const AssistantItemOutcome& item) {
    if (item.checkBox) {
        return item.value == "+" ? "yes" : "no";
    }
    return item.value;
}

// What the user left on the pages with Continue goes into the report: a header line, or a
// section of its own.
void handOutputsToReport(const INVAssistant& assistant, TIQEException& exception) {
    for (const AssistantItemOutcome& item : assistant.Items()) {
        if (item.pageResult != NVResultContinue || item.outputName.empty()) {
            continue;
        }
        const auto list = item.ownSection ? exception.Sections() : exception.Fields();
        list->SetContent(item.outputName, outputValue(item));
        if (item.ownSection) {
            exception.MarkTypedSection(item.outputName);
        }
    }
}

std::shared_ptr<TIQEException> sharedOf(TIQEException& exception) {
    return std::static_pointer_cast<TIQEException>(exception.shared_from_this());
}

} // namespace

std::optional<bool> RunExceptionAssistant(TIQEException& exception, const std::string& name,
                                          const AssistantBridge& bridge) {
    const auto assistant = RunAssistant(exception, name, bridge);
    if (!assistant || assistant->ModalResult() == NVResultNone) {
        return std::nullopt;
    }
    if (assistant->ModalResult() != NVResultContinue) {
        return false;
    }
    handOutputsToReport(*assistant, exception);
    return true;
}

bool RunBoxAction(TIQEException& exception, int code,
                  const std::shared_ptr<IExceptionBoxHost>& host, TBoxServices& services) {
    if (handlersCancel(exception, code, true) && code != 6 && code != 8) {
        return false;
    }
    switch (code) {
    case 0:
        SendBugReport(services.send, exception.BugReport(true),
                      exception.AttachScreenshot() ? exception.Screenshot() : nullptr, host,
                      sharedOf(exception), exception.GetSendInBackgr(), false);
        break;
    case 1: {
        TReportFilePlace place;
        const bool saved = SaveBugReportFile(
            "", exception.BugReport(true), exception, false,
            [&host, &exception](const std::string& folder, const std::string& name) {
                return host->chooseSaveFile(folder, name, exception.GetAppendBugReps());
            },
            &place);
        if (saved && place.redirected()) {
            host->showError(RedirectedReportText(place));
        }
        break;
    }
    case 2:
        host->setReport(exception.BugReport(true), BoxReportParts(exception));
        break;
    case 9:
    case 10: {
        host->close();
        const TFlowEnds ends = services.flow.ends.Get();
        if (ends.finish) {
            ends.finish(exception, true);
        }
        ends.Leave(exception, code == 9, code == 9 ? RestartExitCode : CloseExitCode);
        break;
    }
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
    if (!exception.GetAutoSave() ||
        (exception.GetAutoSaveIfNotSent() && !(sendingOver && !exception.Sent()))) {
        return;
    }
    if (!exception.TakeFirstAutoSave()) {
        return;
    }
    if (handlersCancel(exception, 1, false)) {
        return;
    }
    TReportFilePlace place;
    if (!SaveBugReportFile("", exception.BugReport(true), exception, true, {}, &place)) {
        tellReportLost(exception);
    } else if (place.redirected()) {
        // Standard error is not where a user who started the program from the desktop looks.
        ShowReporterError("qelExcept", RedirectedReportText(place));
    }
}
