#pragma once

#include <string>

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
