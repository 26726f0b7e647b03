/*
 * Builds the texts the mail senders put on the wire or hand to a mail program. These are mailto
 * and Q-encoding escapes, mailto command lines cut to a length, recipient lists reduced to plain
 * addresses, and UTF-8 folded to ISO-8859-1. It also makes dot-stuffed bodies, date and message-id
 * headers, and attachment types. The functions keep no changing state and can be called in any
 * order.
 */
#include "crashreport/send/MailText.h"

#include "crashreport/send/MailAddress.h"
#include "crashreport/system/ReporterText.h"
#include "crashreport/toolkit/text/StringToolkit.h"

#include <array>
#include <cstring>

const char* const mailBoundary = "tamberly_3000_multipart_boundary";

namespace {

bool isAlphaNumeric(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Alphanumerics are always kept. The Mailto set also keeps the listed punctuation, while QEncoding
// keeps nothing else, so a blank becomes "=20". The c != 0 test is needed because strchr would
// find the string's terminating NUL.
bool keeps(unsigned char c, TEscapeSet set) {
    if (isAlphaNumeric(c)) {
        return true;
    }
    return set == TEscapeSet::Mailto && c != 0 && std::strchr("!$'()*,-./:;=@[\\]^_{|}~`", c);
}

// Length of the UTF-8 sequence a lead byte starts, 0 when it starts none.
int sequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    // Bytes 0x80 to 0xC1 (continuation bytes and overlong two-byte leads) and bytes above 0xF4
    // reach here and give 0.
    return lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
}

bool isValidUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const int length = sequenceLength(static_cast<unsigned char>(text[i]));
        if (length == 0 || i + std::size_t(length) > text.size()) {
            return false;
        }
        for (int k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + std::size_t(k)]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += std::size_t(length);
    }
    return true;
}

} // namespace

// Example: "é a" in UTF-8 is C3 A9 20 61; with Mailto and "%" it becomes "%C3%A9%20a", each byte
// escaped on its own.
std::string PercentEncode(const std::string& text, TEscapeSet set, char escape) {
    static const char digits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (keeps(byte, set)) {
            result += c;
        } else {
            result += escape;
            result += digits[byte >> 4];
            result += digits[byte & 15];
        }
    }
    return result;
}

std::string MailtoUrl(const std::string& recipients, const std::string& subject,
                      const std::string& body) {
    std::string list;
    // Only the filtered addresses are used, joined by commas without blanks; anything else in the
    // raw list never reaches the URL.
    for (const std::string& address : PlainAddresses(SplitAddresses(recipients))) {
        list += (list.empty() ? "" : ",") + address;
    }
    return "mailto:" + list + "?subject=" + PercentEncode(subject, TEscapeSet::Mailto, '%') +
           "&body=" + PercentEncode(body, TEscapeSet::Mailto, '%');
}

std::string MailtoCommandLine(const std::string& command, const std::string& url) {
    // Only the first "%1" is replaced.
    const auto marker = command.find("%1");
    if (marker != std::string::npos) {
        return command.substr(0, marker) + url + command.substr(marker + 2);
    }
    if (!command.empty() && command.back() == ' ') {
        return command + url;
    }
    return command + " " + url;
}

std::string CutCommandLine(const std::string& line, std::size_t limit) {
    if (line.size() <= limit) {
        return line;
    }
    // Steps back over an escape split at the limit: with limit 10 and a "%" at index 8, the cut
    // falls at 8, so no "%4" is left dangling.
    std::size_t cut = limit;
    for (std::size_t back = 1; back <= 2; ++back) {
        if (line[limit - back] == '%') {
            cut = limit - back;
        }
    }
    return line.substr(0, cut);
}

std::vector<std::string> SplitAddresses(const std::string& list) {
    std::string cleaned = list;
    const int count = CountMailAddresses(cleaned);
    std::vector<std::string> addresses;
    for (int i = 0; i < count; ++i) {
        // GetListItem counts items from 1 and reads the same copy the count was taken on.
        addresses.push_back(GetListItem(cleaned, i + 1, ','));
    }
    return addresses;
}

std::vector<std::string> PlainAddresses(const std::vector<std::string>& entries) {
    std::vector<std::string> plain;
    for (const std::string& entry : entries) {
        const std::string angle = AngleAddress(entry, false);
        // The first and last characters of AngleAddress's result are dropped to leave the bare
        // address.
        const std::string address = angle.substr(1, angle.size() - 2);
        // One that starts with "-" would be taken for an option.
        if (IsValidMailAddress(address) && address.front() != '-') {
            plain.push_back(address);
        }
    }
    return plain;
}

std::string ToLatin1(const std::string& text) {
    if (!isValidUtf8(text)) {
        return text;
    }
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = sequenceLength(lead);
        // Only leads 0xC2 and 0xC3 encode code points below 0x100: C3 A9 gives ((0xC3 & 3) << 6) |
        // (0xA9 & 0x3F) = 0xE9. Any longer sequence becomes one "?".
        if (length == 2 && lead <= 0xC3) {
            result += char(((lead & 0x03) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
        } else {
            result += length == 1 ? text[i] : '?';
        }
        i += std::size_t(length);
    }
    return result;
}

std::string EncodeMailSubject(const std::string& subject) {
    return "=?ISO-8859-1?Q?" + PercentEncode(ToLatin1(subject), TEscapeSet::QEncoding, '=') + "?=";
}

std::string StuffedMailBody(const std::string& body) {
    std::string result;
    result.reserve(body.size() + 64);
    bool lineStart = true;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\r' || c == '\n') {
            // CR LF, a lone CR and a lone LF each give one CR LF, so "\n\r" counts as two line
            // ends.
            if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') {
                ++i;
            }
            result += "\r\n";
            lineStart = true;
            continue;
        }
        // lineStart begins true, so a body that starts with "." is stuffed too: ".end" becomes
        // "..end".
        if (lineStart && c == '.') {
            result += '.';
        }
        result += c;
        lineStart = false;
    }
    return result;
}

std::string MailDate(std::time_t utc) {
    static const std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm parts{};
    gmtime_r(&utc, &parts);
    char text[48];
    // The day has no leading zero, the year has four digits, and the time is UTC.
    std::snprintf(text, sizeof text, "%d %s %04d %02d:%02d:%02d UT", parts.tm_mday,
                  months[std::size_t(parts.tm_mon)], parts.tm_year + 1900, parts.tm_hour,
                  parts.tm_min, parts.tm_sec);
    return text;
}

std::string MailMessageId(std::int64_t unixMicroseconds) {
    // System file time: 100 ns steps since 1601.
    const auto fileTime = std::uint64_t(unixMicroseconds) * 10 + 116444736000000000ULL;
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llX", static_cast<unsigned long long>(fileTime));
    // The buffer holds the 16 digits and the NUL; digits + 1 skips the first digit.
    return std::string("<") + (digits + 1) + "@qelExcept>";
}

std::string AttachmentType(const std::string& sendAsName) {
    return LowerText(RightChars(sendAsName, 4)) == ".png" ? "image/png"
                                                          : "application/octet-stream";
}
