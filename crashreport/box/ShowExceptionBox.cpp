/*
 * Builds the exception box's content from the exception's settings and runs the box through a host
 * until it closes. ShowException uses the exception's show setting to choose between nothing, an
 * assistant and the box. ShowExceptionBox gets one host from the services and reruns the box while
 * the user asks for details, each time as a full box with the automatic settings cleared. runBox
 * registers a report callback under the host, so report changes reach the open box, handles action
 * and jump events, and unregisters once the box closes. BoxContentFor also writes the focused
 * button back to the exception, and may hide its show button.
 */
#include "crashreport/box/ShowExceptionBox.h"

#include "crashreport/box/BoxActions.h"
#include "crashreport/box/BoxServices.h"
#include "crashreport/box/ExceptionBoxHost.h"
#include "crashreport/box/IdeJump.h"
#include "crashreport/report/QEException.h"
#include "crashreport/settings/Placeholders.h"
#include "crashreport/system/ReportPaths.h"
#include "crashreport/system/ReporterSystem.h"

#include <optional>

namespace {

// ExpandPlaceholders changes the text in place, so a copy comes in by value and goes back out.
std::string expanded(TIQEException& exception, std::string text, const std::string& message) {
    ExpandPlaceholders(exception.Module(), text, exception.ClassName(), "", message);
    return text;
}

std::string programTitle() {
    const std::string name = ExtractName(GetModuleFileName(0));
    // The program file's name loses its last extension: "tool.bin" gives "tool", while ".hidden"
    // or a name without a dot stays whole.
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

void setButton(ExceptionBoxContent& content, BoxButton button, bool visible, std::string caption) {
    content.visible[std::size_t(button)] = visible;
    content.captions[std::size_t(button)] = std::move(caption);
}

// The close rule wins when Close is visible, then the restart rule with Restart visible, then
// auto-continue when continuing is possible; otherwise the exception keeps its own focused button.
int focusedButton(TIQEException& exception, bool closeRule, bool restartRule) {
    if (closeRule && exception.GetCloseBtnVis()) {
        return 6;
    }
    if (restartRule && exception.GetRestartBtnVis()) {
        return 5;
    }
    if (exception.GetAutoContinue() && exception.GetContinueBtnVis() && exception.CanContinue()) {
        return 4;
    }
    return exception.GetFocusedBtn();
}

int automaticButton(const ExceptionBoxContent& content, TIQEException& exception, bool closeRule,
                    bool restartRule) {
    // The same order as the focus, but judged by the buttons the built content shows; -1 when none
    // applies.
    if (closeRule && content.shows(BoxButton::Close)) {
        return int(BoxButton::Close);
    }
    if (restartRule && content.shows(BoxButton::Restart)) {
        return int(BoxButton::Restart);
    }
    if (exception.GetAutoContinue() && exception.CanContinue() &&
        content.shows(BoxButton::Continue)) {
        return int(BoxButton::Continue);
    }
    return -1;
}

void sendReport(IExceptionBoxHost& host, TIQEException& exception) {
    host.setReport(exception.BugReport(false), BoxReportParts(exception));
}

// Runs one box until it closes: whether the user asked for the details; nothing when the box
// could not be shown.
std::optional<bool> runBox(const std::shared_ptr<IExceptionBoxHost>& shared,
                           TIQEException& exception, const ExceptionBoxContent& content,
                           TBoxServices& services) {
    IExceptionBoxHost& host = *shared;
    if (!host.open(content)) {
        return std::nullopt;
    }
    // The report callback may still be called from other threads as the box closes: it keeps
    // the host.
    // Registering passes the report as it stands at once.
    exception.RegisterReportCallback(
        &host,
        [shared](bool, const std::string&, TIQEException& changed) {
            sendReport(*shared, changed);
        },
        false);
    bool details = false;
    for (;;) {
        const TBoxEvent event = host.nextEvent();
        if (event.kind == TBoxEvent::Kind::Action) {
            // RunBoxAction's result goes back to the box with the code, as the proceed flag.
            host.actionDone(event.code, RunBoxAction(exception, event.code, shared, services));
        } else if (event.kind == TBoxEvent::Kind::IdeJump) {
            SendIdeJump(event.line);
        } else {
            // Any event that is neither an action nor a jump ends the box; only a Closed event can
            // carry the request for details.
            details = event.kind == TBoxEvent::Kind::Closed && event.details;
            break;
        }
    }
    // Unregistering under the same host key stops further report updates to this box.
    exception.UnregisterReportCallback(&host);
    return details;
}

} // namespace

std::string PrepareBoxMessage(const std::string& message) {
    std::string prepared = message;
    // The length is taken as signed, so for short messages length - 10 goes below 20 instead of
    // wrapping, and the loop does not run.
    const long length = long(message.size());
    // The walk goes backwards from ten characters before the end down to index 19, turning each ".
    // " into ".\r\n". A 40-character message checks indexes 29 down to 19. Going backwards keeps
    // the indexes still to check valid while the string grows behind them.
    for (long position = length - 10; position >= 20; --position) {
        const auto at = std::size_t(position - 1);
        if (prepared[at] == '.' && at + 1 < prepared.size() && prepared[at + 1] == ' ') {
            prepared.replace(at, 2, ".\r\n");
        }
    }
    return prepared;
}

ExceptionBoxContent BoxContentFor(TIQEException& exception, int mode, bool beep,
                                  const TBoxServices& services) {
    ExceptionBoxContent content;
    content.mode = mode;
    content.beep = beep;
    content.frozen = exception.Kind() == TExceptionKind::Freeze;
    content.canContinue = exception.CanContinue();
    // Mode 0 is the full box; any other mode gives a short box with an OK button, and with a
    // details button only in mode 2.
    const bool box = mode == 0;
    // Hiding the show button on the exception itself keeps it hidden in later boxes as well.
    if (box && exception.GetAutoShowBugRep()) {
        exception.SetShowBtnVis(false);
    }
    const TExceptionTimeTable& times = services.flow.exceptionTimes;
    // Each automatic setting is checked against the flow's exception time table; Within decides
    // whether the close or restart rule applies.
    const bool closeRule = times.Within(std::uint32_t(exception.GetAutoClose()));
    const bool restartRule = times.Within(std::uint32_t(exception.GetAutoRestart()));
    // The chosen focus is stored on the exception, and the full box reads it back below.
    exception.SetFocusedBtn(focusedButton(exception, closeRule, restartRule));
    // The message is prepared first, so that placeholders in the title and text expand with the
    // line-broken message.
    content.message = PrepareBoxMessage(exception.Message());
    if (box) {
        content.title = expanded(exception, exception.GetTitleBar(), content.message);
        content.text = expanded(
            exception, content.frozen ? exception.GetFrozenMsg() : exception.GetExceptMsg(),
            content.message);
        setButton(content, BoxButton::Send, exception.GetSendBtnVis(), exception.GetSendBtnTxt());
        setButton(content, BoxButton::Save, exception.GetSaveBtnVis(), exception.GetSaveBtnTxt());
        setButton(content, BoxButton::Print, exception.GetPrintBtnVis(),
                  exception.GetPrintBtnTxt());
        setButton(content, BoxButton::Show, exception.GetShowBtnVis(), exception.GetShowBtnTxt());
        setButton(content, BoxButton::Continue, exception.GetContinueBtnVis(),
                  exception.GetContinueBtnTxt());
        setButton(content, BoxButton::Restart, exception.GetRestartBtnVis(),
                  exception.GetRestartBtnTxt());
        setButton(content, BoxButton::Close, exception.GetCloseBtnVis(),
                  exception.GetCloseBtnTxt());
        // Continue is the only way out then, and it closes: it says so.
        if (content.shows(BoxButton::Continue) && !content.canContinue &&
            !content.shows(BoxButton::Restart) && !content.shows(BoxButton::Close)) {
            content.captions[std::size_t(BoxButton::Continue)] = exception.GetCloseBtnTxt();
        }
        content.focused = exception.GetFocusedBtn();
        content.autoButton = automaticButton(content, exception, closeRule, restartRule);
        content.details = exception.GetAutoShowBugRep();
    } else {
        // The short box takes the program's name as its title, and shows the plain message unless
        // the program is frozen.
        content.title = programTitle();
        content.text = content.frozen
                           ? expanded(exception, exception.GetFrozenMsg(), content.message)
                           : content.message;
        setButton(content, BoxButton::Continue, true, exception.GetOkBtnTxt());
        setButton(content, BoxButton::Show, mode == 2, exception.GetDetailsBtnTxt());
        content.focused = int(BoxButton::Continue);
    }
    content.autoDelay = exception.GetAutoDelay();
    content.uglyButtons = exception.GetUglyBtns();
    content.creditPage = services.creditPage.Get();
    return content;
}

std::vector<ReportSection> BoxReportParts(TIQEException& exception) {
    const std::string report = exception.BugReport(false);
    // The general part is the report up to its first blank line, or the whole report when it has
    // none.
    std::vector<ReportSection> parts{{"general", report.substr(0, report.find("\r\n\r\n"))}};
    // Sections are listed only when the exception has a header list.
    const auto sections = exception.HeaderList() ? exception.Sections() : nullptr;
    if (!sections) {
        return parts;
    }
    // The lock is held across the count and the reads, so the list stays the same while it is
    // copied.
    sections->Lock();
    for (int i = 0; i < sections->ItemCount(); ++i) {
        const std::string name = sections->ItemName(i);
        parts.push_back({name, sections->GetContent(name), exception.IsTypedSection(name)});
    }
    sections->Unlock();
    return parts;
}

bool ShowExceptionBox(int mode, bool beep, TIQEException& exception, TBoxServices& services) {
    const auto host = services.MakeBoxHost();
    if (!host) {
        return false;
    }
    // shown becomes true after the first pass, so a rerun that fails to open still reports the box
    // as shown.
    for (bool shown = false;; shown = true) {
        const std::optional<bool> details =
            runBox(host, exception, BoxContentFor(exception, mode, beep, services), services);
        if (!details) {
            return shown;
        }
        // The box is rerun only when details were asked for in mode 0 or 2; mode 2 with details
        // comes back as mode 0 with the report shown and no beep.
        if (!*details || (mode != 0 && mode != 2)) {
            return true;
        }
        // The automatic settings are cleared on the exception before the details box opens.
        exception.SetAutoShowBugRep(true);
        exception.SetAutoContinue(false);
        exception.SetAutoRestart(0);
        exception.SetAutoClose(0);
        mode = 0;
        beep = false;
    }
}

void ShowException(TIQEException& exception, TBoxServices& services) {
    const std::uint8_t setting = exception.ShowSetting();
    // Setting 4 shows nothing; 1 tries the named assistant and opens the box when that returns
    // false; 2 and 3 become the box mode; any other value opens the full box.
    if (setting == 4) {
        return;
    }
    if (setting == 1 &&
        RunExceptionAssistant(exception, exception.AssistantName(), services.assistants.Get())) {
        return;
    }
    ShowExceptionBox(setting == 2 || setting == 3 ? setting : 0, true, exception, services);
}
