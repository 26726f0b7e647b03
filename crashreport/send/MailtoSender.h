#pragma once

#include <string>
#include <vector>

struct TSendFile;

// Opens the user's mail program with a new mail to the recipients.
bool SendMailto(const std::string& recipients, const std::string& subject, const std::string& body);

enum class TMapiResult { Failed = 0, Sent = 1, Cancelled = 2 };
// The system's mail interface has no counterpart here: always Failed, so that the send goes on
// with the next channel.
TMapiResult SendMapiMail(const std::string& recipients, const std::string& subject,
                         const std::string& body, const std::vector<TSendFile>& attachments,
                         bool silent);
