#include "web/SettingsStore.h"

#include "StandInService.h"

#include <QFile>
#include <sys/stat.h>

namespace {

// Bytes laid out as a settings file with `layouts` layout records.
std::string settingsBytes(int layouts, char fill) {
    // For example, 2 layouts give 4 + 3184 + 1640 = 4828 bytes.
    std::string bytes(4 + 3184 + 820 * std::size_t(layouts), fill);
    bytes.replace(0, 4, std::string("\x70\x0C\x00\x00", 4)); // 3184
    bytes[4] = '\0';
    bytes[5] = '\r'; // binary bytes must arrive as they are
    bytes[6] = '\n';
    return bytes;
}

} // namespace

class SettingsStoreTest : public WebFixture {
protected:
    void SetUp() override {
        WebFixture::SetUp();
        vars().services.appSettings.webUserName = "alice";
        vars().services.appSettings.webPassword = "secret";
        // The settings file lives in the program folder; programFolder already ends in a
        // separator.
        path = vars().services.programFolder + "settings.dat";
    }
    void writeLocal(const std::string& bytes) {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), qint64(bytes.size()));
    }
    std::string local() const {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }

    std::string path;
};

TEST_F(SettingsStoreTest, SaveThenLoadGivesTheSameBytes) {
    const std::string original = settingsBytes(2, 'S');
    writeLocal(original);
    saveSettingsOnline(vars().services, "Red"); // the stand-in answers " ok \n"
    // The local file is overwritten with different content so that only the load can bring back
    // the original bytes.
    writeLocal(settingsBytes(1, 'X'));
    ASSERT_TRUE(loadSettingsOnline(vars().services, "Red"));

    EXPECT_EQ(local(), original);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "it holds the web password";
    EXPECT_TRUE(vars().services.restartRequired);
    EXPECT_EQ(log(), (std::vector<std::string>{"Settings Red saved (online).",
                                               "Settings Red loaded. Restart required."}));

    const auto posts = service.requestsTo("api/settings.php");
    ASSERT_EQ(posts.size(), 2u);
    for (const QJsonObject& post : posts) {
        EXPECT_TRUE(post["accepted"].toBool()) << post["problems"].toString().toStdString();
        EXPECT_EQ(part(post, "username")["value"].toString(), "alice");
        // The password is sent scrambled, never in the clear.
        EXPECT_EQ(part(post, "pw")["value"].toString(), "FaSqQA");
    }
    EXPECT_EQ(partNames(posts[0]),
              (std::vector<std::string>{"settings_file", "settings_id", "time", "username", "pw",
                                        "checksum", "download"}));
    EXPECT_EQ(part(posts[0], "settings_file")["type"].toString(), "text/plain");
    EXPECT_EQ(part(posts[0], "settings_file")["filename"].toString(), "settings.dat");
    EXPECT_EQ(partNames(posts[1]), (std::vector<std::string>{"settings_id", "time", "username",
                                                             "pw", "checksum", "download"}));
    // Only the load carries download=1 and no file part.
    EXPECT_EQ(part(posts[1], "download")["value"].toString(), "1");
}

TEST_F(SettingsStoreTest, RefusalsAndErrorTextsLeaveTheFileAlone) {
    const std::string original = settingsBytes(1, 'S');
    writeLocal(original);
    struct Case {
        std::string reply; // "type,text" sent by the service
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"text/html,<p>refused</p>", "<p>refused</p>"},
        {"text/plain,Error: wrong password", "Error: wrong password"},
        {"text/plain," + std::string(3187, 'x'), std::string(200, 'x') + "..."},
        // A refusal can neither flood the log nor pose as lines of the program's own.
        {"text/plain,no\r\nSettings Blue loaded. Restart required.",
         "no??Settings Blue loaded. Restart required."},
        {"text/html," + std::string(199, 'y') + "\xC3\xA4", std::string(199, 'y') + "..."},
        {"application/octet-stream,", ""},
    };
    for (const Case& c : cases) {
        const std::size_t before = log().size();
        service.set("settings_reply",
                    QUrl::toPercentEncoding(QString::fromStdString(c.reply)).toStdString());
        EXPECT_FALSE(loadSettingsOnline(vars().services, "Blue"));
        std::vector<std::string> expected = {"Failed to load Settings Blue."};
        if (!c.logged.empty()) {
            expected.insert(expected.begin(), c.logged);
        }
        EXPECT_EQ(logSince(before), expected) << c.reply.substr(0, 40);
    }
    // No refusal touches the local file or asks for a restart.
    EXPECT_EQ(local(), original);
    EXPECT_FALSE(vars().services.restartRequired);
}

TEST_F(SettingsStoreTest, ErrorsAndEmptyPasswordsAreHandled) {
    vars().services.appSettings.webPassword.clear();
    saveSettingsOnline(vars().services,
                       "White"); // no settings.dat yet: the request cannot be built
    loadSettingsOnline(vars().services, "White"); // nothing stored in the slot: an html refusal
    const auto posts = service.requestsTo("api/settings.php");
    // Only the first load reached the service; the later load fails to connect.
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_TRUE(posts[0]["accepted"].toBool()) << "an empty password is scrambled and signed";
    EXPECT_EQ(part(posts[0], "pw")["value"].toString(), "");

    vars().services.service.host = "127.0.0.1:1";
    const std::size_t before = log().size();
    loadSettingsOnline(vars().services, "White");
    EXPECT_EQ(log()[0], "Error while uploading to web!");
    EXPECT_EQ(log()[1], "Failed to save Settings White.");
    EXPECT_EQ(logSince(before), (std::vector<std::string>{"Error while uploading to web!",
                                                          "Failed to load Settings White."}));
    EXPECT_EQ(local(), "");
}

TEST(SettingsFileLayoutTest, OnlyWholeSettingsFilesAreAccepted) {
    EXPECT_TRUE(isWholeSettingsFile(settingsBytes(0, 'a')));
    EXPECT_TRUE(isWholeSettingsFile(settingsBytes(24, 'a')));
    EXPECT_FALSE(isWholeSettingsFile(settingsBytes(1, 'a') + "x"));
    // One byte short of a one-record file, 3188 + 820 - 1, is rejected, just as one byte short of
    // the smallest file is.
    EXPECT_FALSE(isWholeSettingsFile(settingsBytes(1, 'a').substr(0, 3188 + 819)));
    EXPECT_FALSE(isWholeSettingsFile(settingsBytes(0, 'a').substr(0, 3187)));
    std::string wrongSize = settingsBytes(0, 'a');
    // Changing the header's first byte makes the stated size disagree with the fixed block.
    wrongSize[0] = '\x71';
    EXPECT_FALSE(isWholeSettingsFile(wrongSize));
    EXPECT_FALSE(isWholeSettingsFile("Error while loading"));
}
