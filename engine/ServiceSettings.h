#pragma once

#include <string>
#include <string_view>

// The web service's host and the shared secrets. They are read from "tamberly.ini" in the
// program folder so that no secret lives in the code; the defaults are example values.
struct ServiceSettings {
    std::string scheme = "http://";
    std::string host = "tamberly3000.example";
    std::string apiKey = "5D0C45B61F7C66A5B8F7B8813F4A11D6D7A9402D3E0A89D86B95D56F1C0F79C9";
    std::string updaterPassword = "k5dnvo2#";
    std::string dumpKey = "Hq7Lm2Zx9Rt4Vb6Nc1Kp8Wd3Fs5Gy0Ja";
};

inline constexpr const char* serviceSettingsFileName = "tamberly.ini";

// Missing or empty entries keep their defaults.
ServiceSettings loadServiceSettings(const std::string& programFolder);

// Paths of the web service, below `ServiceSettings::host`.
inline constexpr std::string_view timeUrl = "/software/tm/api/time.php";
inline constexpr std::string_view uploadUrl = "/software/tm/uploads/upload.php";
inline constexpr std::string_view uploadsUrl = "/software/tm/uploads/";
inline constexpr std::string_view runTimesUrl = "/software/tm/api/runTimes.php";
inline constexpr std::string_view settingsStoreUrl = "/software/tm/api/settings.php";
inline constexpr std::string_view helpUrl = "/software/tm/help/";
inline constexpr std::string_view manualUrl = "/software/tm/documentation/Manual.htm";
inline constexpr std::string_view quickExampleUrl = "/software/tm/documentation/AQuickExample.htm";
inline constexpr std::string_view troubleshootingUrl =
    "/software/tm/documentation/Troubleshooting.htm";
inline constexpr std::string_view updaterUrl = "/software/tm/updater";
inline constexpr std::string_view updaterListName = "files.php";
inline constexpr std::string_view updaterUser = "updater";
