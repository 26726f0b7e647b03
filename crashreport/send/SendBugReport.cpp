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
#include "crashreport/toolkit/files/PrivateFile.h"
#include "crashreport/toolkit/forms/ProgressAlert.h"

#include <filesystem>
#include <thread>

namespace {

struct MailFields {
    std::string subject;
    std::string body;
    std::string recipients;
    std::string sender;
};

MailFields mailFieldsOf(TIQEException& exception, const std::string& report) {
    const std::string exceptClass = GetHeaderValue(report, "exception class");
    const std::string exceptMessage = GetHeaderValue(report, "exception message");
    MailFields mail{exception.GetMailSubj(), exception.GetMailBody(), exception.GetMailAddr(),
                    exception.GetMailFrom()};
    ExpandPlaceholders(exception.Module(), mail.subject, exceptClass, report, exceptMessage);
    ExpandPlaceholders(exception.Module(), mail.body, exceptClass, report, exceptMessage);
    const std::vector<std::string> addresses = SplitAddresses(mail.recipients);
    if (mail.sender.empty() && !addresses.empty()) {
        mail.sender = "qelExcept " + AngleAddress(addresses.front(), false);
    }
    return mail;
}

TSendChannel chosenChannel(TIQEException& exception) {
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
    bool copied = false; // the bug report file went into it
};

// The report as a file of the temporary folder: the bug report file copied, then the current
// report added unless that file already holds it.
ReportAttachment reportAttachment(TIQEException& exception, const std::string& report,
                                  const std::string& folder) {
    const std::string reportFile = MakeFullPath(GetBugReportFolder(exception));
    ReportAttachment attachment{folder + ExtractName(reportFile)};
    std::error_code error;
    // A file that is not the user's own private one is not the user's reports.
    if (exception.GetAttachBugRepFile() && IsOwnPrivatePath(reportFile.c_str())) {
        attachment.copied = std::filesystem::copy_file(
            reportFile, attachment.path, std::filesystem::copy_options::overwrite_existing, error);
    }
    if (!attachment.copied) {
        std::filesystem::remove(attachment.path, error);
    }
    if (!(attachment.copied && exception.SavedToFile())) {
        SaveBugReportFile(attachment.path, report, exception, true);
    }
    return attachment;
}

std::vector<TQEAttachment> addedAttachments(TIQEException& exception) {
    std::vector<TQEAttachment> items;
    const auto list = exception.AddAttachs();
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
    const bool recipients = !SplitAddresses(send.recipients).empty();
    switch (channel) {
    case TSendChannel::Http:
        if (exception.GetHttpServer().empty() || !channels.internet()) {
            return TNetworkOutcome::NotTried;
        }
        send.channel = TNetworkChannel::Http;
        send.server = exception.GetHttpServer();
        send.port = std::uint16_t(exception.GetHttpPort());
        send.account = exception.GetHttpAccount();
        send.password = exception.GetHttpPassword();
        break;
    case TSendChannel::OwnSmtpServer:
        if (!recipients || !channels.internet()) {
            return TNetworkOutcome::NotTried;
        }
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
    const std::string what =
        channel == TSendChannel::Http
            ? "The bug report could not be uploaded to " + exception.GetHttpServer() + "."
            : std::string("The bug report could not be mailed.");
    return what + " It goes to your mail program instead.";
}

// A mailto hand-off carries no attachment: the report stays in the bug report file, saved
// there unless it already is, and the user learns where to find it.
void keepReportForHand(const std::string& report, ISendOwner* owner, TIQEException& exception) {
    if (!exception.SavedToFile()) {
        SaveBugReportFile("", report, exception, true);
        // This save is the automatic one: the report is not saved twice.
        exception.TakeFirstAutoSave();
    }
    if (owner) {
        owner->showError(ReportNotAttachedText(MakeFullPath(GetBugReportFolder(exception))));
    }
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
    if ((channel != TSendChannel::None || exception.GetMailViaMapi()) && !folder.empty()) {
        std::vector<TQEAttachment> attachments;
        if (exception.GetAttachBugRep()) {
            reportFile = reportAttachment(exception, report, folder);
            if (fileExists(reportFile.path)) {
                attachments.push_back({reportFile.path, exception.GetBugRepSendAs(),
                                       exception.GetBugRepZip(), "BugReport"});
            }
        }
        if (screenshot) {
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
        prepared = PrepareAttachments(exception, attachments, channel, silent);
    }
    // Whether the files that go out hold the report.
    const bool reportInFiles = !prepared.files.empty() && fileExists(reportFile.path);
    TNetworkSend send;
    send.sender = mail.sender;
    send.recipients = mail.recipients;
    send.subject = mail.subject;
    send.body = mail.body;
    send.fields = formFields(exception, mail);
    send.files = prepared.files;
    send.progress = prepared.progress.get();
    send.texts = SendTextsOf(exception);
    send.timeouts = channels.timeouts;
    send.dns = channels.dns;
    const TNetworkOutcome network = sendOverNetwork(exception, channel, send, channels);
    if (prepared.progress) {
        prepared.progress->close();
    }
    bool sent = network == TNetworkOutcome::Sent;
    const bool mailProgramNext =
        !silent && (exception.GetMailViaMapi() || exception.GetMailViaMailto());
    if (network == TNetworkOutcome::Failed && mailProgramNext && owner) {
        owner->showError(networkFailureText(exception, channel));
    }
    bool cancelled = false;
    if (!sent && exception.GetMailViaMapi()) {
        if (owner && ownerShown && !silent) {
            owner->leaveTopmost();
        }
        const TMapiResult result =
            channels.mapi(mail.recipients, mail.subject, mail.body, prepared.files, silent);
        sent = result == TMapiResult::Sent;
        cancelled = result == TMapiResult::Cancelled;
    }
    if (!screenshotFile.empty()) {
        std::error_code error;
        std::filesystem::remove(screenshotFile, error);
    }
    bool handedOff = false;
    if (!sent && !cancelled && exception.GetMailViaMailto() && !silent) {
        if (owner && ownerShown) {
            owner->leaveTopmost();
        }
        handedOff = channels.mailto(mail.recipients, mail.subject, mail.body);
        sent = handedOff;
    }
    if (!sent && !cancelled && !silent && owner) {
        owner->showError(exception.GetSendFailMsg());
    }
    if (handedOff) {
        keepReportForHand(report, owner, exception);
    } else if (sent) {
        exception.MarkSent();
        if (reportInFiles && reportFile.copied && exception.GetDelBugRepFile()) {
            const std::string path = MakeFullPath(GetBugReportFolder(exception));
            std::error_code error;
            std::filesystem::remove(path, error);
        }
    }
    return sent;
}

} // namespace

std::string ReportNotAttachedText(const std::string& reportFile) {
    return "Your mail program was opened without the bug report attached: it could not be "
           "handed over that way. The report is saved in\n\n" +
           reportFile + "\n\nPlease attach that file to the mail.";
}

TSendChannels SystemSendChannels() {
    TSendChannels channels;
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
    if (auto view = silent ? nullptr : exception.ReportServices().MakeProgressView()) {
        prepared.progress = std::make_shared<ProgressAlert>(exception.GetSendBoxTitle(),
                                                            SendIconBytes(), std::move(view));
        ProgressAlert& progress = *prepared.progress;
        progress.addArea(exception.GetPrepAttMsg(), 100);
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
    prepared.files = PrepareSendList(attachments, folder);
    return prepared;
}

TSendChannels TSendServices::Channels() {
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
        return sendHere(channels, report, screenshot, owner.get(), true, *exception, silent);
    }
    if (owner) {
        owner->leaveTopmost();
    }
    try {
        exception->StartSendThread([channels, report, screenshot, owner, exception, silent] {
            try {
                sendHere(channels, report, screenshot, owner.get(), false, *exception, silent);
            } catch (const std::exception&) {
                // A failed send must not end the program; the report stays to be saved.
            }
        });
        return true;
    } catch (const std::system_error&) {
        return sendHere(channels, report, screenshot, owner.get(), true, *exception, silent);
    }
}
