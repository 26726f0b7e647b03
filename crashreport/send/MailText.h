#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// The two escape sets of the senders: which bytes a text keeps as they are.
enum class TEscapeSet { Mailto, QEncoding };

// Every byte outside the set as the escape character and two upper-case hexadecimal digits.
std::string PercentEncode(const std::string& text, TEscapeSet set, char escape);

// "mailto:" + the plain addresses of the recipients + "?subject=" + subject + "&body=" + body,
// both escaped.
std::string MailtoUrl(const std::string& recipients, const std::string& subject,
                      const std::string& body);
// The command with "%1" replaced by the url, or the url appended after a blank.
std::string MailtoCommandLine(const std::string& command, const std::string& url);
// Cut to limit characters, never inside a "%" escape.
std::string CutCommandLine(const std::string& line, std::size_t limit = 32766);

// The addresses of a list separated by "," or ";", without blanks around them.
std::vector<std::string> SplitAddresses(const std::string& list);
// The address of each entry ("Name <a@b>" or a bare address) that is a plain one
// (IsValidMailAddress) and does not start with "-": what a mail program is handed can carry no
// query, option or second recipient of its own.
std::vector<std::string> PlainAddresses(const std::vector<std::string>& entries);

// UTF-8 text as ISO-8859-1; characters beyond it become "?". Text that is not UTF-8 is taken
// as it is.
std::string ToLatin1(const std::string& text);
// "=?ISO-8859-1?Q?" + Q-escaped subject + "?=".
std::string EncodeMailSubject(const std::string& subject);
// Lines end in CR LF, and every line that starts with "." gets a second one, so the text can
// never end the data of a mail early.
std::string StuffedMailBody(const std::string& body);
// "d Mon yyyy hh:mm:ss UT" of the UTC time.
std::string MailDate(std::time_t utc);
// "<" + the last 15 of the 16 hexadecimal digits of the time as a system file time +
// "@qelExcept>".
std::string MailMessageId(std::int64_t unixMicroseconds);
// "image/png" for a ".png" name in any letter case, else "application/octet-stream".
std::string AttachmentType(const std::string& sendAsName);
// The boundary of multipart mails and upload forms.
extern const char* const mailBoundary;
