/*
 * Checks the per-user string store behind the registry-style calls, with QSettings pointed at a
 * temporary folder so no real settings are touched. The first test covers reading, writing and
 * deleting. The second covers the file's mode and the refusal of line breaks.
 */
#include "crashreport/settings/RegistryStrings.h"

#include "crashreport/system/ReportPaths.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

TEST(RegistryStrings, WriteReadAndDeletePerUser) {
    QTemporaryDir config;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    const std::string key = "Software\\Tamberly\\qelExcept";
    // A value never written reads as an empty string.
    EXPECT_EQ(RegReadString(TRegRoot::CurrentUser, key, "ContactName"), "");
    EXPECT_TRUE(
        RegWriteString(TRegRoot::CurrentUser, key, "ContactName", "Jan\xc3\xa9 = Doe; \"x\""));
    EXPECT_TRUE(RegWriteString(TRegRoot::CurrentUser, key, "ContactEmail", "jane@example.org"));
    EXPECT_EQ(RegReadString(TRegRoot::CurrentUser, key, "ContactName"), "Jan\xc3\xa9 = Doe; \"x\"");
    EXPECT_EQ(RegReadString(TRegRoot::CurrentUser, "Software\\Other", "ContactName"), "");

    EXPECT_TRUE(RegDeleteValue(TRegRoot::CurrentUser, key, "ContactName"));
    // Deleting a value that is already gone returns false.
    EXPECT_FALSE(RegDeleteValue(TRegRoot::CurrentUser, key, "ContactName"));
    EXPECT_EQ(RegReadString(TRegRoot::CurrentUser, key, "ContactName"), "");
    EXPECT_EQ(RegReadString(TRegRoot::CurrentUser, key, "ContactEmail"), "jane@example.org");

    // The machine-wide root takes no writes here.
    EXPECT_FALSE(RegWriteString(TRegRoot::LocalMachine, key, "ContactName", "x"));
}

// The values name the user: only the user may read them, also when the file was there before
// with a wider mode; a value that would break the file's lines is refused whole.
TEST(RegistryStrings, StoreIsOwnerOnlyAndTakesNoLineBreaks) {
    QTemporaryDir config;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    const std::string key = "Software\\velkor\\ContactForm";
    // The path of the INI file named by the program's file name and "crashreport", inside the
    // temporary folder.
    const QString file =
        QSettings(QSettings::IniFormat, QSettings::UserScope,
                  QString::fromStdString(ExtractName(ProgramFilePath())), "crashreport")
            .fileName();
    // Returns the permission bits, or 0 when the file does not exist.
    const auto mode = [&file] {
        struct stat info {};
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_mode & 07777 : 0u;
    };
    ASSERT_TRUE(RegWriteString(TRegRoot::CurrentUser, key, "RememberName", "Pat"));
    EXPECT_EQ(mode(), 0600u);
    ::chmod(QFile::encodeName(file).constData(), 0644);
    ASSERT_TRUE(RegWriteString(TRegRoot::CurrentUser, key, "RememberEmail", "pat@example.org"));
    EXPECT_EQ(mode(), 0600u);

    // Each value with CR or LF is refused, and the earlier values stay as they were.
    for (const char* broken : {"Pat\nRememberEmail=evil@example.org", "Pat\r", "\n"}) {
        EXPECT_FALSE(RegWriteString(TRegRoot::CurrentUser, key, "RememberName", broken));
    }
    EXPECT_EQ(RegReadString(TRegRoot::CurrentUser, key, "RememberName"), "Pat");
    EXPECT_EQ(RegReadString(TRegRoot::CurrentUser, key, "RememberEmail"), "pat@example.org");
}

} // namespace
