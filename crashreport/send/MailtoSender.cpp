/*
 * Builds the command line "xdg-open <url>", cuts it to the command-line limit without splitting an
 * escape, then strips the prefix and hands the cut URL to the desktop opener.
 */
#include "crashreport/send/MailtoSender.h"

#include "crashreport/send/DesktopOpen.h"
#include "crashreport/send/MailText.h"

namespace {

const std::string mailtoCommand = "xdg-open %1";
const std::string handlerPrefix = "xdg-open ";

} // namespace

TOpenResult SendMailto(const std::string& recipients, const std::string& subject,
                       const std::string& body) {
    const std::string line =
        CutCommandLine(MailtoCommandLine(mailtoCommand, MailtoUrl(recipients, subject, body)));
    return OpenWithDesktop(line.substr(handlerPrefix.size()));
}
