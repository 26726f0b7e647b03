/*
 * Builds service addresses, fetches time tokens, computes the SHA-256 signatures of the requests
 * and parses upload numbers. Each checksum concatenates its parts in a fixed order with no
 * separators, so the order must match the service side exactly.
 */
#include "web/WebProtocol.h"

#include "engine/Hashes.h"

#include <QByteArray>
#include <charconv>

std::string serviceUrl(const ServiceSettings& service, std::string_view path) {
    // Scheme, host and path are joined exactly as they stand; no separator is added.
    return service.scheme + service.host + std::string(path);
}

std::string fetchTimeToken(HttpClient& client, const std::string& timeAddress) {
    return trimBlanks(client.get(timeAddress).body);
}

std::string uploadHash(const std::string& token, const std::string& apiKey) {
    // Only this signature is lowercased and trimmed; the other signatures return sha256Hex
    // unchanged.
    return QByteArray::fromStdString(sha256Hex(token + apiKey)).toLower().trimmed().toStdString();
}

std::string settingsChecksum(const std::string& token, const std::string& userName,
                             const std::string& scrambledPassword, const std::string& apiKey) {
    return sha256Hex(token + userName + scrambledPassword + apiKey);
}

std::string statisticsChecksum(const std::string& token, std::int32_t projTime,
                               const std::string& projId, const std::string& apiKey) {
    // Example: projTime 1234 enters as "1234", between the token and the project id.
    return sha256Hex(std::string(statisticsPrefix) + apiKey + token + std::to_string(projTime) +
                     projId);
}

std::string statsGuardHash(const std::string& apiKey, const std::string& statsId,
                           std::int32_t statsTotalTime) {
    return sha256Hex(apiKey + statsId + std::to_string(statsTotalTime));
}

// Examples: " +42 " gives 42, "-7" gives -7, "42abc" gives 0, and a value past the 64-bit range
// gives 0 because from_chars reports an error.
std::int64_t parseUploadNumber(const std::string& reply) {
    const std::string text = trimBlanks(reply);
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars rejects a leading '+', so one is skipped here; "++5" still fails and gives 0.
    if (first != last && *first == '+') {
        ++first;
    }
    std::int64_t n = 0;
    const auto [end, error] = std::from_chars(first, last, n);
    return error == std::errc() && end == last ? n : 0;
}
