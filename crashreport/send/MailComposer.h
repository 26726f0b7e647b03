#pragma once

#include "crashreport/send/SmtpClient.h"

#include <chrono>
#include <string>
#include <vector>

enum class TMapiResult { Failed = 0, Sent = 1, Cancelled = 2 };

// Composes the mail in the user's mail program through xdg-email, every attachment attached
// under its send-as name from a private folder that outlives the report, since the program
// may read them only when the user sends. Sent once the composer was started (its hand-off
// ended well, or still runs after the wait); Failed when xdg-email is missing or fails. A
// silent send has no mail program that works without a window: Failed, nothing started; so is
// a send whose attachments cannot all be handed over.
TMapiResult SendMapiMail(const std::string& recipients, const std::string& subject,
                         const std::string& body, const std::vector<TSendFile>& attachments,
                         bool silent);

// The xdg-email arguments after the program name: subject, body and attachments when given,
// then the recipients' addresses. Addresses that xdg-email would take for options are left
// out.
std::vector<std::string> MailComposerArguments(const std::vector<std::string>& recipients,
                                               const std::string& subject, const std::string& body,
                                               const std::vector<std::string>& files);

// Copies the attachments into a new folder inside folder, each under its send-as name (an
// index before a name already taken); their paths, without those that could not be copied.
// Folders of earlier mails older than keep are removed first.
std::vector<std::string> StageMailAttachments(const std::vector<TSendFile>& attachments,
                                              const std::string& folder,
                                              std::chrono::hours keep = std::chrono::hours(72));
