#pragma once

#include "crashreport/settings/SettingsTable.h"

#include <span>
#include <string_view>

// The built-in defaults: every key but Assistant1 to Assistant3 and MinDebugInfo, in key order.
struct BuiltInSetting {
    const char* name;
    SettingKind kind;
    bool boolValue;
    std::int32_t intValue;
    const char* stringValue;
};

std::span<const BuiltInSetting> BuiltInSettings();
// The default of a key by exact name; nullptr when it has none.
const BuiltInSetting* FindBuiltInSetting(std::string_view name);
