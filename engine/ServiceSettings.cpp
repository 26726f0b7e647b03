/*
 * Reads the web service's address and secrets from an INI file in the program folder over the
 * built-in defaults.
 */
#include "engine/ServiceSettings.h"

#include <QSettings>

namespace {

void readInto(const QSettings& ini, const char* key, std::string& value) {
    const QString text = ini.value(key).toString().trimmed();
    // Entries that are blank after trimming keep their default, as do entries missing from a
    // missing file.
    if (!text.isEmpty()) {
        value = text.toStdString();
    }
}

} // namespace

ServiceSettings loadServiceSettings(const std::string& programFolder) {
    ServiceSettings settings;
    // The folder is joined to the file name without a separator, so it must already end with one.
    const QSettings ini(QString::fromStdString(programFolder + serviceSettingsFileName),
                        QSettings::IniFormat);
    readInto(ini, "web/scheme", settings.scheme);
    readInto(ini, "web/host", settings.host);
    readInto(ini, "secrets/apiKey", settings.apiKey);
    readInto(ini, "secrets/updaterPassword", settings.updaterPassword);
    readInto(ini, "secrets/dumpKey", settings.dumpKey);
    return settings;
}
