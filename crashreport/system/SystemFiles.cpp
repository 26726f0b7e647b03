/*
 * Reads small /proc and /sys files and splits process stat lines into fields numbered as the
 * kernel numbers them.
 */
#include "crashreport/system/SystemFiles.h"

#include <fstream>
#include <sstream>

std::string ReadFirstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> StatFields(const std::string& statLine) {
    std::vector<std::string> fields;
    // The command name may itself contain ")", so the last ")" marks its end; the text after it
    // splits on white space, beginning with the state.
    const auto close = statLine.rfind(')');
    if (close == std::string::npos) {
        return fields;
    }
    std::istringstream stream(statLine.substr(close + 1));
    for (std::string field; stream >> field;) {
        fields.push_back(field);
    }
    return fields;
}

std::string StatField(const std::vector<std::string>& fields, int n) {
    // fields[0] is field 3, so n = 14 reads fields[11]; n below 3 is refused by the first test.
    const auto index = static_cast<std::size_t>(n - 3);
    return n >= 3 && index < fields.size() ? fields[index] : std::string();
}
