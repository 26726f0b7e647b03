/*
 * Sends a prepared report as an HTTP upload or as SMTP mail, and lays out the progress window's
 * weighted areas before the transfer runs. SendViaNetwork resets the window to one opening area,
 * picks the path by channel and closes the window afterwards. Each path declares its areas only
 * when a window exists, then copies the send's values into the request its lower layer takes.
 */
#include "crashreport/send/NetworkSender.h"

#include "crashreport/send/HttpUpload.h"
#include "crashreport/send/MailText.h"
#include "crashreport/settings/QESettings.h"
#include "crashreport/toolkit/forms/ProgressAlert.h"

namespace {

std::int64_t base64Weight(const std::string& path) {
    // Counts the file in 57-byte blocks, rounded up, times 3: a 100-byte file gives (156 / 57) * 3
    // = 6.
    return std::int64_t((FileSizeOf(path) + 56) / 57 * 3);
}

// Declares the areas of one mail; returns how many.
int declareSmtpAreas(const TNetworkSend& send, bool ownServer) {
    ProgressAlert& progress = *send.progress;
    // The eleven areas declared unconditionally below; the exchanger lookup and each readable
    // attachment add one more each, so the returned count matches what was declared.
    int count = 11;
    if (ownServer) {
        progress.addArea(send.texts.mxLook, 500);
        ++count;
    }
    progress.addArea(send.texts.connect, 100);
    progress.addArea("", 100);
    progress.addArea("", 200);
    progress.addArea(send.texts.auth, 200);
    progress.addArea(send.texts.sendMail, 100);
    for (int i = 0; i < 4; ++i) {
        progress.addArea("", 100);
    }
    for (const TSendFile& file : send.files) {
        if (IsReadableFile(file.path)) {
            progress.addArea(send.texts.sendAttachment, base64Weight(file.path));
            ++count;
        }
    }
    progress.addArea(send.texts.final, 500);
    progress.addArea("", 100);
    return count;
}

void declareHttpAreas(const TNetworkSend& send) {
    ProgressAlert& progress = *send.progress;
    progress.addArea(send.texts.connect, 100);
    progress.addArea("", 100);
    // Fields are weighted by the length of their form text and attachments by raw size, unlike the
    // block weight of the mail path.
    progress.addArea(send.texts.fields, std::int64_t(FormFieldText(send.fields).size()));
    for (const TSendFile& file : send.files) {
        if (IsReadableFile(file.path)) {
            progress.addArea(send.texts.sendAttachment, std::int64_t(FileSizeOf(file.path)));
        }
    }
    progress.addArea("", 100);
    progress.addArea(send.texts.final, 500);
}

bool upload(const TNetworkSend& send) {
    if (send.progress) {
        declareHttpAreas(send);
    }
    THttpRequest request;
    request.server = send.server;
    request.port = send.port;
    request.account = send.account;
    request.password = send.password;
    request.sender = send.sender;
    request.fields = send.fields;
    request.files = send.files;
    request.progress = send.progress;
    request.timeouts = send.timeouts;
    request.openPage = send.openPage;
    return HttpUpload(request);
}

TSmtpRequest mailRequest(const TNetworkSend& send, const std::string& recipients) {
    TSmtpRequest request;
    request.sender = send.sender;
    request.recipients = recipients;
    request.server = send.server;
    request.port = send.port;
    request.account = send.account;
    request.password = send.password;
    request.subject = send.subject;
    request.body = send.body;
    request.files = send.files;
    request.progress = send.progress;
    request.timeouts = send.timeouts;
    request.dns = send.dns;
    return request;
}

bool mail(const TNetworkSend& send) {
    // With a configured server, one mail goes to all recipients and no exchanger lookup area is
    // declared.
    if (!send.server.empty()) {
        if (send.progress) {
            declareSmtpAreas(send, false);
        }
        return SendSmtpMail(mailRequest(send, send.recipients));
    }
    // Every domain has its own mail exchanger: one mail per recipient, each in its own areas
    // (after the first area of the whole send), however far the one before it came.
    bool allSent = true;
    // Area 0 is the opening one added by SendViaNetwork, so the first recipient's areas start at
    // index 1.
    int declared = 1;
    for (const std::string& recipient : SplitAddresses(send.recipients)) {
        if (send.progress) {
            const int first = declared;
            declared += declareSmtpAreas(send, true);
            // Sets the window to the area just before this recipient's first: if the first
            // recipient declared 12 areas, the second's start at 13 and the window is set to 12.
            send.progress->setArea(first - 1);
        }
        // The send comes before && allSent, so every recipient is still tried after a failure.
        allSent = SendSmtpMail(mailRequest(send, recipient)) && allSent;
    }
    // An empty recipient list sends nothing and counts as a failure.
    return allSent && !SplitAddresses(send.recipients).empty();
}

} // namespace

TSendTexts SendTextsOf(const TIQESettings& settings) {
    return {settings.GetMxLookMsg(),   settings.GetConnMsg(),  settings.GetAuthMsg(),
            settings.GetSendMailMsg(), settings.GetFieldMsg(), settings.GetSendAttMsg(),
            settings.GetSendFinalMsg()};
}

bool SendViaNetwork(const TNetworkSend& send) {
    if (send.progress) {
        send.progress->clearAreas();
        send.progress->addArea("", 1000);
    }
    const bool sent = send.channel == TNetworkChannel::Http ? upload(send) : mail(send);
    if (send.progress) {
        send.progress->close();
    }
    return sent;
}
