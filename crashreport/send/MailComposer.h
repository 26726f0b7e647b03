#pragma once

#include "crashreport/send/SmtpClient.h"

#include <chrono>
#include <string>
#include <vector>

// Opened: the mail program has the mail to compose, which is no delivery: the user may send it
// or not, and the program may have left the attachments out.
enum class TMapiResult { Failed = 0, Opened = 1, Cancelled = 2, NoMailProgram = 3 };

// Composes the mail in the user's mail program through xdg-email, every attachment handed
// over under its send-as name from a private folder that outlives the report, since the
// program may read them only when the user sends. Opened once the composer was started (its
// hand-off ended well, or still runs after the wait); NoMailProgram when the desktop has none
// (or no xdg-email); Failed when it fails. A silent send has no mail program that works
// without a window: Failed, nothing started; so is a send whose attachments cannot all be
// handed over.
TMapiResult SendMapiMail(const std::string& recipients, const std::string& subject,
                         const std::string& body, const std::vector<TSendFile>& attachments,
                         bool silent);

// The xdg-email arguments after the program name: subject, body and attachments when given,
// then the recipients' plain addresses; anything else in the list is left out.
std::vector<std::string> MailComposerArguments(const std::vector<std::string>& recipients,
                                               const std::string& subject, const std::string& body,
                                               const std::vector<std::string>& files);

// Copies the attachments into a new folder inside folder, each under its send-as name with
// every character that could split or end a list of files replaced by "_" (an index before a
// name already taken); their paths, without those that could not be copied.
// Folders of earlier mails older than keep are removed first.
std::vector<std::string> StageMailAttachments(const std::vector<TSendFile>& attachments,
                                              const std::string& folder,
                                              std::chrono::hours keep = std::chrono::hours(72));
