/*
 * Small text checks and rewrites for names and mail address fields.
 */
#include "crashreport/system/ReporterText.h"

#include "crashreport/toolkit/text/StringToolkit.h"

namespace {

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

} // namespace

bool IsIdentifier(const std::string& text) {
    if (text.empty() || !isLetter(text.front())) {
        return false;
    }
    for (const char c : text) {
        if (!isLetter(c) && !(c >= '0' && c <= '9')) {
            return false;
        }
    }
    return true;
}

std::string EndWithPeriod(const std::string& text) {
    const auto end = text.find_last_not_of(".!");
    // "Done!!" gives "Done.", and text made only of "." and "!" gives ".".
    return (end == std::string::npos ? std::string() : text.substr(0, end + 1)) + ".";
}

// Changes the caller's string: every ";" becomes "," so that both separators count, then the
// toolkit cleans and counts the list.
int CountMailAddresses(std::string& addresses) {
    for (char& c : addresses) {
        if (c == ';') {
            c = ',';
        }
    }
    CleanSeparatedList(addresses, ',');
    return CountItems(addresses, ',');
}

std::string AngleAddress(const std::string& address, bool keepName) {
    const auto angle = address.find('<');
    if (angle == std::string::npos) {
        return "<" + address + ">";
    }
    // With a "<" present and keepName false, "Team <a@b>" gives "<a@b>".
    return keepName ? address : address.substr(angle);
}
