/*
 * Keeps the settings file in a web slot through one form post: direction "0" sends the file,
 * direction "1" asks for it back. A save counts only when the trimmed reply is exactly "ok". A
 * load writes the reply only when it is text/plain and passes the layout check, then sets
 * restartRequired. Any other reply is logged as a refusal. An empty reply after an HTTP error logs
 * nothing more than the failure line.
 */
#include "web/SettingsStore.h"

#include "engine/GeneralRoutines.h"
#include "engine/SafeFile.h"
#include "web/HttpClient.h"
#include "web/WebAction.h"
#include "web/WebProtocol.h"

#include <cstdint>

namespace {

// The Int32 length prefix in front of the settings record, read little-endian below.
constexpr std::size_t recordSizeField = 4;
constexpr std::uint32_t settingsRecordBytes = 3184;
constexpr std::size_t layoutRecordBytes = 820;

std::string settingsPath(const ProgramServices& services) {
    return services.programFolder + "settings.dat";
}

// Posts the slot's form: the settings file when one is given, the account fields with a fresh
// token, and the direction. A failure is logged and gives an empty reply.
HttpReply postSettingsForm(ProgramServices& services, const std::string& id,
                           const std::string& settingsFile, const std::string& download) {
    // The requests see only copies: the editor keeps running while they wait.
    const std::string timeAddress = serviceUrl(services.service, timeUrl);
    const std::string storeAddress = serviceUrl(services.service, settingsStoreUrl);
    const std::string user = services.appSettings.webUserName;
    // The password is sent scrambled, and the same scrambled text goes into the checksum, so the
    // signature covers the bytes as they are posted.
    const std::string password =
        scrambleWithKey(services.appSettings.webPassword, services.service.apiKey);
    const std::string apiKey = services.service.apiKey;
    try {
        // The lambda captures these locals by reference; runWebAction joins its worker before
        // returning, so they outlive every use.
        return runWebAction([&](HttpClient& client) {
            FormData form;
            if (!settingsFile.empty()) {
                form.addFile("settings_file", settingsFile, "text/plain");
            }
            // Each post fetches its own token first, because the checksum binds the token to the
            // user, the scrambled password and the key.
            const std::string token = fetchTimeToken(client, timeAddress);
            form.addField("settings_id", id);
            form.addField("time", token);
            form.addField("username", user);
            form.addField("pw", password);
            form.addField("checksum", settingsChecksum(token, user, password, apiKey));
            form.addField("download", download);
            return client.post(storeAddress, form);
        });
    } catch (const std::exception&) {
        services.logLines.add("Error while uploading to web!");
        return {};
    }
}

// A reply of only blanks logs nothing, and any other text passes through loggableText before it
// reaches the log.
void logRefusal(LogLines& log, const std::string& reply) {
    const std::string text = trimBlanks(reply);
    if (!text.empty()) {
        log.add(loggableText(text));
    }
}

} // namespace

// Example: 4828 bytes whose first four bytes read as 3184 leave 4828 - 4 - 3184 = 1640 layout
// bytes, and 1640 % 820 = 0, so the bytes are whole. One byte more or less fails the check.
bool isWholeSettingsFile(const std::string& bytes) {
    if (bytes.size() < recordSizeField + settingsRecordBytes) {
        return false;
    }
    // Byte 0 is the least significant byte, so 3184 (0x0C70) arrives as 0x70, 0x0C, 0, 0.
    std::uint32_t recordSize = 0;
    for (std::size_t i = 0; i < recordSizeField; ++i) {
        recordSize |= std::uint32_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    // This cannot underflow, because sizes below prefix plus record were rejected above.
    const std::size_t layoutBytes = bytes.size() - recordSizeField - settingsRecordBytes;
    return recordSize == settingsRecordBytes && layoutBytes % layoutRecordBytes == 0;
}

void writeSettingsFile(const std::string& path, const std::string& bytes) {
    writeFileReplacing(path, QByteArray::fromStdString(bytes), FileAccess::OwnerOnly);
}

void saveSettingsOnline(ProgramServices& services, const std::string& id) {
    LogLines& log = services.logLines;
    const HttpReply reply = postSettingsForm(services, id, settingsPath(services), "0");
    if (trimBlanks(reply.body) == "ok") {
        log.add("Settings " + id + " saved (online).");
        return;
    }
    logRefusal(log, reply.body);
    log.add("Failed to save Settings " + id + ".");
}

bool loadSettingsOnline(ProgramServices& services, const std::string& id) {
    LogLines& log = services.logLines;
    // The load attaches no file and only asks for the slot's contents.
    const HttpReply reply = postSettingsForm(services, id, "", "1");
    // A refusal or an error text sent as text/plain must never become the settings file.
    if (reply.mediaType() == "text/plain" && isWholeSettingsFile(reply.body)) {
        // writeSettingsFile throws on a failed write and leaves the old file, so restartRequired
        // stays false.
        try {
            writeSettingsFile(settingsPath(services), reply.body);
            log.add("Settings " + id + " loaded. Restart required.");
            services.restartRequired = true;
            return true;
        } catch (const std::exception&) {
            // The old file stays; the failure line follows.
        }
    } else {
        logRefusal(log, reply.body);
    }
    log.add("Failed to load Settings " + id + ".");
    return false;
}
