#include "web/SettingsStore.h"

#include "engine/GeneralRoutines.h"
#include "engine/SafeFile.h"
#include "engine/Vars.h"
#include "web/HttpClient.h"
#include "web/WebProtocol.h"

#include <cstdint>

namespace {

constexpr std::size_t recordSizeField = 4;
constexpr std::uint32_t settingsRecordBytes = 3184;
constexpr std::size_t layoutRecordBytes = 820;

std::string settingsPath() {
    return vars().programFolder + "settings.dat";
}

// The account fields after the first one, with a fresh token; throws HttpError.
void addAccountFields(FormData& form, HttpClient& client, const std::string& id) {
    const Vars& v = vars();
    const std::string token = fetchTimeToken(client, serviceUrl(v.service, timeUrl));
    const std::string& user = v.appSettings.webUserName;
    const std::string password = scrambleWithKey(v.appSettings.webPassword, v.service.apiKey);
    form.addField("settings_id", id);
    form.addField("time", token);
    form.addField("username", user);
    form.addField("pw", password);
    form.addField("checksum", settingsChecksum(token, user, password, v.service.apiKey));
}

// Posts the form that `build` fills; a failure is logged and gives an empty reply.
template <typename Build> HttpReply postSettingsForm(Build build) {
    try {
        HttpClient client;
        FormData form;
        build(form, client);
        return client.post(serviceUrl(vars().service, settingsStoreUrl), form);
    } catch (const std::exception&) {
        addLogLine("Error while uploading to web!");
        return {};
    }
}

void logRefusal(const std::string& reply) {
    const std::string text = trimBlanks(reply);
    if (!text.empty()) {
        addLogLine(loggableText(text));
    }
}

} // namespace

bool isWholeSettingsFile(const std::string& bytes) {
    if (bytes.size() < recordSizeField + settingsRecordBytes) {
        return false;
    }
    std::uint32_t recordSize = 0;
    for (std::size_t i = 0; i < recordSizeField; ++i) {
        recordSize |= std::uint32_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    const std::size_t layoutBytes = bytes.size() - recordSizeField - settingsRecordBytes;
    return recordSize == settingsRecordBytes && layoutBytes % layoutRecordBytes == 0;
}

void writeSettingsFile(const std::string& path, const std::string& bytes) {
    writeFileReplacing(path, QByteArray::fromStdString(bytes), FileAccess::OwnerOnly);
}

void saveSettingsOnline(const std::string& id) {
    const HttpReply reply = postSettingsForm([&](FormData& form, HttpClient& client) {
        form.addFile("settings_file", settingsPath(), "text/plain");
        addAccountFields(form, client, id);
        form.addField("download", "0");
    });
    if (trimBlanks(reply.body) == "ok") {
        addLogLine("Settings " + id + " saved (online).");
        return;
    }
    logRefusal(reply.body);
    addLogLine("Failed to save Settings " + id + ".");
}

bool loadSettingsOnline(const std::string& id) {
    const HttpReply reply = postSettingsForm([&](FormData& form, HttpClient& client) {
        addAccountFields(form, client, id);
        form.addField("download", "1");
    });
    // A refusal or an error text sent as text/plain must never become the settings file.
    if (reply.mediaType() == "text/plain" && isWholeSettingsFile(reply.body)) {
        try {
            writeSettingsFile(settingsPath(), reply.body);
            addLogLine("Settings " + id + " loaded. Restart required.");
            vars().restartRequired = true;
            return true;
        } catch (const std::exception&) {
            // The old file stays; the failure line follows.
        }
    } else {
        logRefusal(reply.body);
    }
    addLogLine("Failed to load Settings " + id + ".");
    return false;
}
