/*
 * Checks a mail address character by character: a scan finds the last "@" past the first character
 * and notes any dot that follows an "@", then the dot positions are checked, then exactly one "@"
 * and only plain characters.
 */
#include "crashreport/send/MailAddress.h"

#include <algorithm>

namespace {

bool isBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

bool isPlainAddressChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '\'' || c == '+' || c == '-' || c == '_' || c == '.';
}

} // namespace

bool IsValidMailAddress(const std::string& text) {
    if (text.empty() || isBlank(text.front()) || isBlank(text.back())) {
        return false;
    }
    std::size_t at = std::string::npos;
    bool dotAfterAt = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An "@" at index 0 is never taken, so "@b.c" leaves at unset, no dot counts as after it,
        // and the text fails.
        if (text[i] == '@' && i >= 1) {
            at = i;
        } else if (text[i] == '.' && at != std::string::npos) {
            dotAfterAt = true;
        }
    }
    if (!dotAfterAt || text.front() == '.' || text.back() == '.' || text[at + 1] == '.') {
        return false;
    }
    const auto ats = std::count(text.begin(), text.end(), '@');
    const bool othersPlain = std::all_of(text.begin(), text.end(),
                                         [](char c) { return c == '@' || isPlainAddressChar(c); });
    return ats == 1 && othersPlain;
}
