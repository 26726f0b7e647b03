/*
 * Expands the placeholders of a configurable text. Each placeholder is replaced wherever it
 * occurs, and its value is computed only when present. The values are the module's name and
 * version, the exception details, the local date and time, the computer name and the data folders.
 */
#include "crashreport/settings/Placeholders.h"

#include "crashreport/settings/QESettings.h"
#include "crashreport/system/ReportPaths.h"
#include "crashreport/system/ReporterSystem.h"
#include "crashreport/toolkit/text/StringToolkit.h"

#include <cstdio>
#include <ctime>

namespace {

// PosTextInRange gives a position above zero when the placeholder occurs anywhere in the text.
bool holdsText(const std::string& text, const std::string& placeholder) {
    return PosTextInRange(placeholder, text, 1, TextEnd) > 0;
}

void replace(std::string& text, const std::string& placeholder, const std::string& value) {
    ReplaceAllText(text, placeholder, value, false);
}

std::string withoutTrailingSlash(std::string folder) {
    // A lone "/" is kept, since the size must exceed 1; "/a/b//" becomes "/a/b".
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

std::string userAppDataFolder() {
    const std::string dataHome = UserDataHome();
    // An empty user data home falls back to the program folder.
    return withoutTrailingSlash(dataHome.empty() ? ProgramFolder() : dataHome);
}

struct LocalStamp {
    std::string date;
    std::string time;
};

LocalStamp localStamp(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Milliseconds within the second, as now minus its whole seconds; a negative value is shown as
    // 0.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                            now - std::chrono::system_clock::from_time_t(seconds))
                            .count();
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char date[32];
    char time[48];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    // Milliseconds are not padded: 3 s and 42 ms past 09:05 reads "09:05:03, 42ms".
    std::snprintf(time, sizeof time, "%02d:%02d:%02d, %lldms", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<long long>(millis < 0 ? 0 : millis));
    return {date, time};
}

} // namespace

std::string ModuleVersion(std::uintptr_t module) {
    const std::string versionText = GetModuleSettings(module)->GetVersionText();
    if (!versionText.empty()) {
        return versionText;
    }
    // Without a version text, only the program module gets the built-in file version.
    return IsProgramModule(module) ? std::string(TAMBERLY_FILE_VERSION) : std::string("?");
}

void ExpandPlaceholders(std::uintptr_t module, std::string& text, const std::string& exceptClass,
                        const std::string& bugReport, const std::string& exceptMsg) {
    ExpandPlaceholders(module, text, exceptClass, bugReport, exceptMsg,
                       std::chrono::system_clock::now());
}

void ExpandPlaceholders(std::uintptr_t module, std::string& text, const std::string& exceptClass,
                        const std::string& bugReport, const std::string& exceptMsg,
                        std::chrono::system_clock::time_point now) {
    // No '%' means no placeholder, so nothing is computed.
    if (text.find('%') == std::string::npos) {
        return;
    }
    // Each value is worked out only when its placeholder is there.
    auto expand = [&text](const char* placeholder, const auto& value) {
        if (holdsText(text, placeholder)) {
            replace(text, placeholder, value());
        }
    };
    // Order matters: text put in by an earlier value is searched by the later placeholders, so an
    // exception message holding "%LF%" gets a line break.
    expand("%appname%", [] { return ExtractName(ProgramFilePath()); });
    expand("%modname%", [&] { return ExtractName(GetModuleFileName(module)); });
    expand("%appversion%", [] { return ModuleVersion(0); });
    expand("%modversion%", [&] { return ModuleVersion(module); });
    expand("%exceptClass%", [&] { return exceptClass; });
    expand("%exceptMsg%", [&] { return exceptMsg.empty() ? std::string("Unknown") : exceptMsg; });
    expand("%bugReport%", [&] { return bugReport; });
    expand("%LF%", [] { return std::string("\r\n"); });
    // Stamped once, so %date%, %time% and %datetime% agree.
    const LocalStamp stamp = localStamp(now);
    expand("%date%", [&] { return stamp.date; });
    expand("%time%", [&] { return stamp.time; });
    expand("%datetime%", [&] { return stamp.date + ", " + stamp.time; });
    expand("%computerName%", [] { return GetComputerName(); });
    expand("%userappdata%", [] { return userAppDataFolder(); });
    expand("%commonappdata%", [] { return std::string("/var/lib"); });
}
