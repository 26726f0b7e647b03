/*
 * Builds the outgoing report and drives one send attempt end to end. The mail fields come from the
 * exception's settings with placeholders expanded. Attachments are gathered into the temporary
 * folder: the report copy, a screenshot and the added files. PrepareAttachments packs them and
 * opens the sending window. The configured network channel is tried first; if it did not confirm
 * delivery, the user's mail program is tried, and finally one message tells the owner what
 * happened and where the report was kept. SendBugReport runs all of this in place or on a thread
 * the exception starts.
 */
#include "crashreport/send/SendBugReport.h"

#include "crashreport/report/BugReportFile.h"
#include "crashreport/report/QEException.h"
#include "crashreport/report/ReportServices.h"
#include "crashreport/report/ReportTempFolder.h"
#include "crashreport/send/MailComposer.h"
#include "crashreport/send/MailText.h"
#include "crashreport/send/SendIcon.h"
#include "crashreport/send/SendList.h"
#include "crashreport/send/SendOwner.h"
#include "crashreport/settings/Placeholders.h"
#include "crashreport/system/ReportPaths.h"
#include "crashreport/system/ReporterText.h"
#include "crashreport/toolkit/forms/ProgressAlert.h"
#include "fdio/FdTransfer.h"

#include <fcntl.h>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

struct MailFields {
    std::string subject;
    std::string body;
    std::string recipients;
    std::string sender;
};

MailFields mailFieldsOf(TIQEException& exception, const std::string& report) {
    // Header values of the report feed the placeholder expansion of both subject and body.
    const std::string exceptClass = GetHeaderValue(report, "exception class");
    const std::string exceptMessage = GetHeaderValue(report, "exception message");
    MailFields mail{exception.GetMailSubj(), exception.GetMailBody(), exception.GetMailAddr(),
                    exception.GetMailFrom()};
    ExpandPlaceholders(exception.Module(), mail.subject, exceptClass, report, exceptMessage);
    ExpandPlaceholders(exception.Module(), mail.body, exceptClass, report, exceptMessage);
    const std::vector<std::string> addresses = SplitAddresses(mail.recipients);
    // With no configured sender, the sender is built from the first address in the recipient list;
    // with no recipients it stays empty.
    if (mail.sender.empty() && !addresses.empty()) {
        mail.sender = "qelExcept " + AngleAddress(addresses.front(), false);
    }
    return mail;
}

TSendChannel chosenChannel(TIQEException& exception) {
    // Priority order: HTTP upload wins over the own mail server, which wins over a configured SMTP
    // client.
    if (exception.GetUploadViaHttp()) {
        return TSendChannel::Http;
    }
    if (exception.GetMailAsSmtpServer()) {
        return TSendChannel::OwnSmtpServer;
    }
    if (exception.GetMailAsSmtpClient()) {
        return TSendChannel::SmtpClient;
    }
    return TSendChannel::None;
}

bool fileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

struct ReportAttachment {
    std::string path;
    std::optional<std::string> copied; // what of the bug report file went into it
};

// A new private file: the report is appended to it, and the reporter writes only into those.
bool writePrivateFile(const std::string& path, const std::string& content) {
    // Removing first lets O_EXCL succeed; if anything, a link included, appears at the path before
    // the open, the open fails instead of writing into it. Mode 0600 limits the file to its owner.
    unlink(path.c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool written = WriteAllAt(fd, content.data(), content.size(), 0);
    close(fd);
    return written;
}

// The report as a file of the temporary folder: the bug report file copied, then the current
// report added unless that file already holds it.
ReportAttachment reportAttachment(TIQEException& exception, const std::string& report,
                                  const std::string& folder) {
    const std::string reportFile = MakeFullPath(GetBugReportFolder(exception));
    // The attachment keeps the bug report file's own name, placed in the temporary folder.
    ReportAttachment attachment{folder + ExtractName(reportFile), std::nullopt};
    if (exception.GetAttachBugRepFile()) {
        attachment.copied = ReadBugReportFile(reportFile);
        // A failed write leaves copied empty, so the rest of the function treats the old reports
        // as not included.
        if (attachment.copied && !writePrivateFile(attachment.path, *attachment.copied)) {
            attachment.copied.reset();
        }
    }
    if (!attachment.copied) {
        // Without a copy, any file left at that path by an earlier send is removed, so the
        // attachment holds only the current report.
        std::error_code error;
        std::filesystem::remove(attachment.path, error);
    }
    // Appends the current report unless the copied file already holds it (copied and already
    // saved); without a copy, the attachment ends up holding only this report.
    if (!(attachment.copied && exception.SavedToFile())) {
        SaveBugReportFile(attachment.path, report, exception, true);
    }
    return attachment;
}

std::vector<TQEAttachment> addedAttachments(TIQEException& exception) {
    std::vector<TQEAttachment> items;
    const auto list = exception.AddAttachs();
    // The list stays locked while it is read; items whose GetItem fails are skipped.
    list->Lock();
    for (int i = 0; i < list->ItemCount(); ++i) {
        TQEAttachment item;
        if (list->GetItem(i, item)) {
            items.push_back(item);
        }
    }
    list->Unlock();
    return items;
}

std::vector<std::pair<std::string, std::string>> formFields(TIQEException& exception,
                                                            const MailFields& mail) {
    std::vector<std::pair<std::string, std::string>> fields;
    const auto list = exception.AddFields();
    list->Lock();
    for (int i = 0; i < list->ItemCount(); ++i) {
        const std::string name = list->ItemName(i);
        fields.emplace_back(name, list->GetContent(name));
    }
    list->Unlock();
    // The mail values follow the added fields under fixed names, each only when non-empty.
    const std::pair<const char*, const std::string*> mailFields[] = {
        {"MailFrom", &mail.sender},
        {"MailSubject", &mail.subject},
        {"MailBody", &mail.body},
        {"MailAddr", &mail.recipients}};
    for (const auto& [name, value] : mailFields) {
        if (!value->empty()) {
            fields.emplace_back(name, *value);
        }
    }
    return fields;
}

enum class TNetworkOutcome { NotTried, Sent, Failed };

// The network channel the settings pick, when its needs are met.
TNetworkOutcome sendOverNetwork(TIQEException& exception, TSendChannel channel, TNetworkSend send,
                                const TSendChannels& channels) {
    // Parsed once; both mail channels need at least one address, while HTTP does not.
    const bool recipients = !SplitAddresses(send.recipients).empty();
    switch (channel) {
    case TSendChannel::Http:
        // Each channel is tried only when its settings are present and the internet check passes;
        // otherwise NotTried, which later produces no network failure text.
        if (exception.GetHttpServer().empty() || !channels.internet()) {
            return TNetworkOutcome::NotTried;
        }
        send.channel = TNetworkChannel::Http;
        send.server = exception.GetHttpServer();
        // send is a copy, so these changes stay local to this call.
        send.port = std::uint16_t(exception.GetHttpPort());
        send.account = exception.GetHttpAccount();
        send.password = exception.GetHttpPassword();
        break;
    case TSendChannel::OwnSmtpServer:
        if (!recipients || !channels.internet()) {
            return TNetworkOutcome::NotTried;
        }
        // The server stays empty, which makes the network sender look up each recipient's
        // exchanger and mail it directly.
        send.port = 25;
        break;
    case TSendChannel::SmtpClient:
        if (!recipients || exception.GetSmtpServer().empty() || !channels.internet()) {
            return TNetworkOutcome::NotTried;
        }
        send.server = exception.GetSmtpServer();
        send.port = std::uint16_t(exception.GetSmtpPort());
        send.account = exception.GetSmtpAccount();
        send.password = exception.GetSmtpPassword();
        break;
    case TSendChannel::None:
        return TNetworkOutcome::NotTried;
    }
    return channels.network(send) ? TNetworkOutcome::Sent : TNetworkOutcome::Failed;
}

std::string networkFailureText(TIQEException& exception, TSendChannel channel) {
    return channel == TSendChannel::Http
               ? "The bug report could not be uploaded to " + exception.GetHttpServer() + "."
               : std::string("The bug report could not be mailed.");
}

// How far the user's mail program got with the mail.
struct MailProgramStep {
    bool opened = false;   // it has the mail: no delivery, the user sends it or not
    bool attached = false; // and the report was handed over as an attachment
    // Set by the mail composer path only; it stops the mailto fallback and suppresses the final
    // message.
    bool cancelled = false;
    bool noMailProgram = false; // the desktop has none
};

// The user's mail program with the mail: the composer with the files, else (not silent) the
// mailto hand-off without them. A window says what is being done while the desktop starts it.
MailProgramStep openMailProgram(const TSendChannels& channels, const MailFields& mail,
                                const std::vector<TSendFile>& files, bool reportInFiles,
                                ISendOwner* owner, bool ownerShown, TIQEException& exception,
                                bool silent) {
    MailProgramStep step;
    // mailto is never used silently; the composer may be, with silent passed on to it.
    const bool mailto = exception.GetMailViaMailto() && !silent;
    if (!exception.GetMailViaMapi() && !mailto) {
        return step;
    }
    std::unique_ptr<ProgressAlert> progress;
    // A window is made only when not silent and the services provide a view.
    if (auto view = silent ? nullptr : exception.ReportServices().MakeProgressView()) {
        progress = std::make_unique<ProgressAlert>(exception.GetSendBoxTitle(), SendIconBytes(),
                                                   std::move(view));
        progress->addArea("Opening your mail program...", 100);
        progress->show(true);
    }
    // Only the box the send started from, shown and not silent, leaves topmost here; a background
    // send already did this before starting its thread.
    if (owner && ownerShown && !silent) {
        owner->leaveTopmost();
    }
    if (exception.GetMailViaMapi()) {
        const TMapiResult result =
            channels.mapi(mail.recipients, mail.subject, mail.body, files, silent);
        step.opened = result == TMapiResult::Opened;
        // attached holds only when the composer opened and the files passed to it include the
        // report: opened with reportInFiles false gives the not-attached text.
        step.attached = step.opened && reportInFiles;
        step.cancelled = result == TMapiResult::Cancelled;
        step.noMailProgram = result == TMapiResult::NoMailProgram;
    }
    // mailto is the fallback only when the composer did not open the mail and the user did not
    // cancel it.
    if (!step.opened && !step.cancelled && mailto) {
        const TOpenResult result = channels.mailto(mail.recipients, mail.subject, mail.body);
        step.opened = result == TOpenResult::Opened;
        step.noMailProgram = result == TOpenResult::NoHandler;
    }
    if (progress) {
        progress->close();
    }
    return step;
}

// The report into the bug report file, unless it is there already; the file's path, or ""
// when it could not be saved. This save is the automatic one: the report is not saved twice.
std::string keepReport(const std::string& report, TIQEException& exception) {
    if (!exception.SavedToFile()) {
        // Takes the automatic save, so the report is not saved a second time elsewhere.
        exception.TakeFirstAutoSave();
        // A full disk or a planted file may send the report elsewhere: name where it went.
        TReportFilePlace place;
        if (!SaveBugReportFile("", report, exception, true, {}, &place)) {
            return {};
        }
        return place.written;
    }
    // Already saved: the default bug report file path is named without writing again.
    return MakeFullPath(GetBugReportFolder(exception));
}

// Where the user finds the report that did not go out.
std::string whereKeptText(const std::string& reportFile) {
    return reportFile.empty() ? "The bug report could not be saved either."
                              : "The bug report is saved in\n\n" + reportFile;
}

std::string joined(const std::string& first, const std::string& second) {
    return first.empty() ? second : first + "\n\n" + second;
}

// What went out (nothing, or a mail still to be sent by the user) and where the report stays.
std::string unsentText(const MailProgramStep& step, const std::string& reportFile,
                       TIQEException& exception) {
    // Checked before opened, since attached implies opened.
    if (step.attached) {
        return MailWithReportText(reportFile);
    }
    if (step.opened) {
        return ReportNotAttachedText(reportFile);
    }
    // Neither opened: the configured failure text, plus a note when no mail program exists, then
    // where the report was kept.
    const std::string failed =
        step.noMailProgram
            ? joined(exception.GetSendFailMsg(), "No mail program was found to take the mail.")
            : exception.GetSendFailMsg();
    return joined(failed, whereKeptText(reportFile));
}

// owner shows the messages; with ownerShown it is the box the send started from.
bool sendHere(const TSendChannels& channels, const std::string& report, const INVBitmap& screenshot,
              ISendOwner* owner, bool ownerShown, TIQEException& exception, bool silent) {
    const MailFields mail = mailFieldsOf(exception, report);
    const TSendChannel channel = chosenChannel(exception);
    const std::string folder = GetReportTempFolder();
    TPreparedSend prepared;
    ReportAttachment reportFile;
    std::string screenshotFile;
    std::vector<TQEAttachment> attachments;
    // Files are prepared only when something can carry them (a network channel or the composer)
    // and a temporary folder exists; otherwise prepared stays empty and no window opens here.
    if ((channel != TSendChannel::None || exception.GetMailViaMapi()) && !folder.empty()) {
        if (exception.GetAttachBugRep()) {
            reportFile = reportAttachment(exception, report, folder);
            if (fileExists(reportFile.path)) {
                attachments.push_back({reportFile.path, exception.GetBugRepSendAs(),
                                       exception.GetBugRepZip(), "BugReport"});
            }
        }
        if (screenshot) {
            // A fixed name in the temporary folder; any earlier file is removed first, and this
            // one is removed again after the send whatever the outcome.
            screenshotFile = folder + "screenShot.png";
            std::error_code error;
            std::filesystem::remove(screenshotFile, error);
            if (screenshot->savePng(screenshotFile, std::uint8_t(exception.GetScrShotDepth()))) {
                attachments.push_back({screenshotFile, exception.GetScrShotSendAs(),
                                       exception.GetScrShotZip(), "ScreenShot"});
            }
        }
        for (const TQEAttachment& item : addedAttachments(exception)) {
            attachments.push_back(item);
        }
        // The report, when attached, is pushed first, which reportInFiles below relies on.
        prepared = PrepareAttachments(exception, attachments, channel, silent);
    }
    // Whether the files that go out hold the report (the report, when there, comes first).
    const bool reportInFiles = !reportFile.path.empty() && !attachments.empty() &&
                               attachments.front().sourceFile == reportFile.path &&
                               SendListCarries(prepared.files, attachments.front(), folder);
    TNetworkSend send;
    send.sender = mail.sender;
    send.recipients = mail.recipients;
    send.subject = mail.subject;
    send.body = mail.body;
    send.fields = formFields(exception, mail);
    send.files = prepared.files;
    // The window stays owned by prepared; SendViaNetwork clears its areas and declares its own.
    send.progress = prepared.progress.get();
    send.texts = SendTextsOf(exception);
    send.timeouts = channels.timeouts;
    send.dns = channels.dns;
    // NotTried when the channel is None or its needs are unmet; then only the mail program path
    // remains.
    const TNetworkOutcome network = sendOverNetwork(exception, channel, send, channels);
    if (prepared.progress) {
        prepared.progress->close();
    }
    if (network == TNetworkOutcome::Sent) {
        // Only a channel that confirms the delivery takes the reports out of the file, and only
        // those it carried.
        exception.MarkSent();
        // Removal needs the report to have gone out in the files, a copy of the old reports and
        // the DelBugRepFile option; only the copied content is removed, so reports written since
        // then stay.
        if (reportInFiles && reportFile.copied && exception.GetDelBugRepFile()) {
            RemoveSentReports(MakeFullPath(GetBugReportFolder(exception)), *reportFile.copied);
        }
    }
    MailProgramStep step;
    // A network send that did not confirm delivery, whether failed or not tried, falls back to the
    // mail program.
    if (network != TNetworkOutcome::Sent) {
        step = openMailProgram(channels, mail, prepared.files, reportInFiles, owner, ownerShown,
                               exception, silent);
    }
    if (!screenshotFile.empty()) {
        std::error_code error;
        std::filesystem::remove(screenshotFile, error);
    }
    // No message when sent, when the user cancelled in the mail program, when silent or without an
    // owner; keepReport runs only here, so those cases do not save the report at this point.
    if (network != TNetworkOutcome::Sent && !step.cancelled && !silent && owner) {
        const std::string failed =
            network == TNetworkOutcome::Failed ? networkFailureText(exception, channel) : "";
        owner->showError(
            joined(failed, unsentText(step, keepReport(report, exception), exception)));
    }
    // Opening the mail program counts as success even though the user may never send the mail.
    return network == TNetworkOutcome::Sent || step.opened;
}

} // namespace

std::string ReportNotAttachedText(const std::string& reportFile) {
    const std::string opened = "Your mail program was opened with a new mail, without the bug "
                               "report: it could not be attached that way.";
    return reportFile.empty() ? opened + " The report could not be saved either."
                              : opened + " The report is saved in\n\n" + reportFile +
                                    "\n\nPlease attach that file to the mail before you send it.";
}

std::string MailWithReportText(const std::string& reportFile) {
    // The desktop hands the files on, but not every mail program takes them.
    const std::string opened = "Your mail program was opened with a new mail, and the bug report "
                               "was offered to it as an attachment. The report goes out only "
                               "when you send that mail.";
    return reportFile.empty() ? opened
                              : opened +
                                    " If the mail has no attachment, please attach the "
                                    "file\n\n" +
                                    reportFile + "\n\nwhich keeps the report.";
}

TSendChannels SystemSendChannels() {
    TSendChannels channels;
    // Each channel is bound to the platform's sender; tests replace these through TSendServices.
    channels.network = SendViaNetwork;
    channels.mapi = SendMapiMail;
    channels.mailto = SendMailto;
    channels.internet = IsInternetAvailable;
    return channels;
}

TPreparedSend PrepareAttachments(TIQEException& exception,
                                 const std::vector<TQEAttachment>& attachments,
                                 TSendChannel channel, bool silent) {
    TPreparedSend prepared;
    // Like the mail program window: only when not silent and the services provide a view.
    if (auto view = silent ? nullptr : exception.ReportServices().MakeProgressView()) {
        prepared.progress = std::make_shared<ProgressAlert>(exception.GetSendBoxTitle(),
                                                            SendIconBytes(), std::move(view));
        ProgressAlert& progress = *prepared.progress;
        progress.addArea(exception.GetPrepAttMsg(), 100);
        // The areas mirror the chosen channel's steps; with None only the preparation area is
        // shown.
        if (channel != TSendChannel::None) {
            if (channel == TSendChannel::OwnSmtpServer) {
                progress.addArea(exception.GetMxLookMsg(), 100);
            }
            progress.addArea(exception.GetConnMsg(), 100);
            progress.addArea(exception.GetAuthMsg(), 200);
            progress.addArea(channel == TSendChannel::Http ? exception.GetFieldMsg()
                                                           : exception.GetSendMailMsg(),
                             100);
            progress.addArea(exception.GetSendAttMsg(), 100);
            progress.addArea(exception.GetSendFinalMsg(), 100);
        }
        progress.show(true);
    }
    const std::string folder = GetReportTempFolder();
    // Packing runs whether or not a window was made.
    prepared.files = PrepareSendList(attachments, folder);
    return prepared;
}

TSendChannels TSendServices::Channels() {
    // The first call without configured channels stores the system ones, so later calls reuse
    // them.
    if (std::optional<TSendChannels> known = channels.Get()) {
        return *known;
    }
    TSendChannels system = SystemSendChannels();
    channels.Set(system);
    return system;
}

bool SendBugReport(TSendServices& services, const std::string& report, INVBitmap screenshot,
                   const std::shared_ptr<ISendOwner>& owner,
                   const std::shared_ptr<TIQEException>& exception, bool background, bool silent) {
    const TSendChannels channels = services.Channels();
    if (!background) {
        // In the foreground the owner is the box the send started from, so ownerShown is true.
        return sendHere(channels, report, screenshot, owner.get(), true, *exception, silent);
    }
    if (owner) {
        owner->leaveTopmost();
    }
    try {
        // The lambda holds copies and shared owners, so the report, owner and exception outlive
        // this call; ownerShown is false because the owner already left topmost above.
        exception->StartSendThread([channels, report, screenshot, owner, exception, silent] {
            try {
                sendHere(channels, report, screenshot, owner.get(), false, *exception, silent);
            } catch (const std::exception&) {
                // A failed send must not end the program; the report stays to be saved.
            }
        });
        // True means only that the thread started; the send's outcome is not reported back.
        return true;
    } catch (const std::system_error&) {
        // If the thread cannot start, the send runs in place, as in the foreground case.
        return sendHere(channels, report, screenshot, owner.get(), true, *exception, silent);
    }
}
