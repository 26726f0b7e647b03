#pragma once

#include "crashreport/send/MailComposer.h"
#include "crashreport/send/MailtoSender.h"
#include "crashreport/send/NetworkSender.h"
#include "crashreport/settings/QEAttachments.h"
#include "crashreport/system/ServiceSlot.h"
#include "crashreport/toolkit/pictures/NVBitmap.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ISendOwner;
class ProgressAlert;
class TIQEException;

// The channels a send may take; tests put recording stand-ins in their place.
struct TSendChannels {
    std::function<bool(const TNetworkSend& send)> network;
    std::function<TMapiResult(const std::string& recipients, const std::string& subject,
                              const std::string& body, const std::vector<TSendFile>& files,
                              bool silent)>
        mapi;
    std::function<TOpenResult(const std::string& recipients, const std::string& subject,
                              const std::string& body)>
        mailto;
    std::function<bool()> internet;
    TNetTimeouts timeouts;
    TDnsConfig dns = SystemDnsConfig();
};
// The real channels.
TSendChannels SystemSendChannels();

// What a send reaches outside its own units.
struct TSendServices {
    // The channels a send may take; none: the system's, read at the first send.
    TServiceSlot<std::optional<TSendChannels>> channels;

    TSendChannels Channels();
};

// What the user is told after the mail program was opened without the report, and after it
// was handed the report as an attachment: where the saved report is ("" when it could not be
// saved).
std::string ReportNotAttachedText(const std::string& reportFile);
std::string MailWithReportText(const std::string& reportFile);

// Sends the report over the first configured channel (HTTP upload, own mail server, SMTP
// client), else opens the user's mail program with the attachments, else (not silent) with a
// mailto URL. Only the network channels confirm a delivery: then the report counts as sent
// and, with DelBugRepFile, the reports the send carried leave the bug report file. Otherwise
// (not silent) the report is kept in the bug report file, and one message over the owner says
// what happened (the failure of the network channel, the mail program opened with or without
// the report, none found, or SendFailMsg) and where the report is. With background the send
// runs in a thread the exception keeps, and the result is true once it started. True when
// sent or handed to the mail program. The owner may be nothing (no message then).
bool SendBugReport(TSendServices& services, const std::string& report, INVBitmap screenshot,
                   const std::shared_ptr<ISendOwner>& owner,
                   const std::shared_ptr<TIQEException>& exception, bool background, bool silent);

struct TPreparedSend {
    std::shared_ptr<ProgressAlert> progress; // nothing when silent or without a window
    std::vector<TSendFile> files;
};
enum class TSendChannel { None, Http, OwnSmtpServer, SmtpClient };
// The sending window with its areas and the files to send, those sharing a zip name packed.
TPreparedSend PrepareAttachments(TIQEException& exception,
                                 const std::vector<TQEAttachment>& attachments,
                                 TSendChannel channel, bool silent);
