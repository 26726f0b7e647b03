/*
 * Builds a constant table of setting defaults from the key-list macro, and finds a default by
 * exact name with a linear scan.
 */
#include "crashreport/settings/BuiltInSettings.h"

#include "crashreport/settings/SettingsKeys.h"

#include <array>

namespace {

// The overload is chosen by the default's type, so each entry gets its kind and only the matching
// value field set.
constexpr BuiltInSetting builtIn(const char* name, bool value) {
    return {name, SettingKind::Boolean, value, 0, ""};
}
constexpr BuiltInSetting builtIn(const char* name, int value) {
    return {name, SettingKind::Integer, false, value, ""};
}
constexpr BuiltInSetting builtIn(const char* name, const char* value) {
    return {name, SettingKind::String, false, 0, value};
}

#define QE_BUILT_IN(Name, Access, Kind, Default) builtIn(#Name, Default),
#define QE_NO_BUILT_IN(Name, Access, Kind)
// Keys given through QE_NO_BUILT_IN add no entry.
constexpr BuiltInSetting builtInTable[] = {QE_SETTING_KEYS(QE_BUILT_IN, QE_NO_BUILT_IN)};
#undef QE_BUILT_IN
#undef QE_NO_BUILT_IN

} // namespace

std::span<const BuiltInSetting> BuiltInSettings() {
    return builtInTable;
}

const BuiltInSetting* FindBuiltInSetting(std::string_view name) {
    for (const BuiltInSetting& setting : builtInTable) {
        if (name == setting.name) {
            return &setting;
        }
    }
    return nullptr;
}
