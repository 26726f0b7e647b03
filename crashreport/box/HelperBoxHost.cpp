/*
 * Drives the exception box in the crash-UI helper by turning each host call into a packet on the
 * helper's channel, and the helper's event packets back into box events. Most calls only send;
 * showError and chooseSaveFile go as requests that wait for the helper's answer.
 * InstallExceptionBox puts the box host, the show hook, the progress view, the assistants and the
 * flow actions into the shared services. Without a helper only the assistants, the assistant step
 * and the automatic actions are set. ExceptionBoxFlowActions supplies the actions the flow runs on
 * its own.
 */
#include "crashreport/box/HelperBoxHost.h"

#include "crashreport/box/AssistantBridge.h"
#include "crashreport/box/BoxActions.h"
#include "crashreport/box/BoxServices.h"
#include "crashreport/box/ShowExceptionBox.h"
#include "crashreport/flow/HandleException.h"
#include "crashreport/report/QEException.h"
#include "crashreport/send/SendBugReport.h"
#include "crashreport/toolkit/channel/CrashUiChannel.h"
#include "crashreport/toolkit/channel/HelperProgressView.h"

#include <cstdlib>

bool HelperBoxHost::open(const ExceptionBoxContent& content) {
    // Pending events are dropped before the box opens, so that nextEvent does not hand on an
    // action or close left over from an earlier box.
    helper_->dropEvents();
    return helper_->send({CrashUiMessage::BoxShow, BoxContentToFields(content)});
}

void HelperBoxHost::setReport(const std::string& text, const std::vector<ReportSection>& parts) {
    // The fields are the report text and then three per part: name, text, and "1" or "0" for
    // typed; two parts give seven fields.
    std::vector<std::string> fields{text};
    for (const ReportSection& part : parts) {
        fields.push_back(part.name);
        fields.push_back(part.text);
        fields.push_back(part.typed ? "1" : "0");
    }
    helper_->send({CrashUiMessage::BoxReport, fields});
}

TBoxEvent HelperBoxHost::nextEvent() {
    for (;;) {
        const std::optional<CrashUiPacket> packet = helper_->nextEvent();
        // An empty answer from the helper ends the wait with a default event, whose kind is Gone.
        if (!packet) {
            return {};
        }
        const auto& f = packet->fields;
        // Packets of other types, and action or jump packets without fields, are skipped and the
        // wait goes on.
        switch (packet->type) {
        case CrashUiMessage::BoxAction:
            if (!f.empty()) {
                // The code is read with atoi: "3" gives 3, and a field that is not a number gives
                // 0.
                return {TBoxEvent::Kind::Action, std::atoi(f[0].c_str()), {}, false};
            }
            break;
        case CrashUiMessage::BoxIdeJump:
            if (!f.empty()) {
                return {TBoxEvent::Kind::IdeJump, 0, f[0]};
            }
            break;
        case CrashUiMessage::BoxClosed:
            // A first field of "1" means the user asked for the details pane; a missing field
            // counts as no.
            return {TBoxEvent::Kind::Closed, 0, "", !f.empty() && f[0] == "1"};
        default:
            break;
        }
    }
}

void HelperBoxHost::actionDone(int code, bool proceed) {
    helper_->send({CrashUiMessage::BoxActionDone, {std::to_string(code), proceed ? "1" : "0"}});
}

void HelperBoxHost::close() {
    helper_->send({CrashUiMessage::BoxClose, {}});
}

void HelperBoxHost::showDetails() {
    helper_->send({CrashUiMessage::BoxDetails, {}});
}

void HelperBoxHost::leaveTopmost() {
    helper_->send({CrashUiMessage::BoxLeaveTopmost, {}});
}

void HelperBoxHost::showError(const std::string& text) {
    // Sent as a request, like chooseSaveFile, though its reply is not used.
    helper_->request({CrashUiMessage::BoxError, {text}});
}

std::string HelperBoxHost::chooseSaveFile(const std::string& folder, const std::string& name,
                                          bool appends) {
    const auto reply =
        helper_->request({CrashUiMessage::BoxChooseFile, {folder, name, appends ? "1" : "0"}});
    // No reply, or a reply without fields, gives "", which counts as a cancel.
    return reply && !reply->empty() ? reply->front() : std::string();
}

void HelperBoxHost::copyToClipboard(const std::string& text) {
    helper_->send({CrashUiMessage::Clipboard, {text}});
}

TExceptionFlowActions ExceptionBoxFlowActions(TBoxServices& services) {
    TExceptionFlowActions actions;
    actions.sendBugReport = [&services](TIQEException& exception) {
        // The send needs the exception as a shared pointer, so the exception must already be owned
        // by one when this runs.
        const auto shared = std::static_pointer_cast<TIQEException>(exception.shared_from_this());
        // The screenshot is passed only when the exception is set to attach it; the box host is
        // made from the services at send time.
        SendBugReport(services.send, exception.BugReport(false),
                      exception.AttachScreenshot() ? exception.Screenshot() : nullptr,
                      services.MakeBoxHost(), shared, exception.GetSendInBackgr(), true);
    };
    actions.copyToClipboard = [&services](const std::string& text) {
        services.CopyToClipboard(text);
    };
    actions.takeScreenshot = [](TIQEException& exception) { exception.TakeScreenshot(); };
    return actions;
}

void InstallExceptionBox(TBoxServices& services, std::shared_ptr<CrashUiHelper> helper) {
    TReportServices& report = *services.flow.report;
    // The assistants and the assistant step are set with or without a helper; the step reads the
    // assistants each time it runs, so a later Set takes effect.
    services.assistants.Set(AssistantsInHelper(helper));
    report.assistantStep.Set(
        [&services](std::uintptr_t, TIQEException& exception, const std::string& name) {
            return RunExceptionAssistant(exception, name, services.assistants.Get());
        });
    if (helper) {
        // One host object is made, and every MakeBoxHost call returns that same object.
        const auto host = std::make_shared<HelperBoxHost>(helper);
        services.boxHost.Set([host] { return host; });
        report.showException.Set(
            [&services](TIQEException& exception) { ShowException(exception, services); });
        report.progressView.Set([helper] { return std::make_shared<HelperProgressView>(helper); });
    }
    // The automatic actions are built anew; with a helper, prepareWindows is added to them.
    TExceptionFlowActions actions = ExceptionBoxFlowActions(services);
    if (helper) {
        // The crash-UI process starts its windowing library meanwhile.
        actions.prepareWindows = [helper] { helper->send({CrashUiMessage::Prepare, {}}); };
    }
    services.flow.actions.Set(std::move(actions));
}
