#pragma once

#include "engine/ServiceSettings.h"
#include "web/HttpClient.h"

#include <cstdint>
#include <string>
#include <string_view>

// The two letters that lead the statistics checksum, agreed with the service.
inline constexpr std::string_view statisticsPrefix = "xy";

// The address of a service path ("/software/tm/...") on the configured host.
std::string serviceUrl(const ServiceSettings& service, std::string_view path);

// A fresh, single-use time token: GET of the time address, trimmed. Throws HttpError.
std::string fetchTimeToken(HttpClient& client, const std::string& timeAddress);

// The signatures of the requests, each over the bytes exactly as they are sent.
std::string uploadHash(const std::string& token, const std::string& apiKey);
std::string settingsChecksum(const std::string& token, const std::string& userName,
                             const std::string& scrambledPassword, const std::string& apiKey);
std::string statisticsChecksum(const std::string& token, std::int32_t projTime,
                               const std::string& projId, const std::string& apiKey);
// The guard of the statistics values kept in the settings record.
std::string statsGuardHash(const std::string& apiKey, const std::string& statsId,
                           std::int32_t statsTotalTime);

// The upload number of a reply: the trimmed text as a signed 64-bit decimal; 0 when it is
// anything else.
std::int64_t parseUploadNumber(const std::string& reply);
