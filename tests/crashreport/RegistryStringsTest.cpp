#include "crashreport/RegistryStrings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(RegistryStrings, WriteReadAndDeletePerUser) {
    QTemporaryDir config;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    const std::string key = "Software\\Tamberly\\qelExcept";
    EXPECT_EQ(RegReadString(TRegRoot::CurrentUser, key, "ContactName"), "");
    EXPECT_TRUE(
        RegWriteString(TRegRoot::CurrentUser, key, "ContactName", "Jan\xc3\xa9 = Doe; \"x\""));
    EXPECT_TRUE(RegWriteString(TRegRoot::CurrentUser, key, "ContactEmail", "jane@example.org"));
    EXPECT_EQ(RegReadString(TRegRoot::CurrentUser, key, "ContactName"), "Jan\xc3\xa9 = Doe; \"x\"");
    EXPECT_EQ(RegReadString(TRegRoot::CurrentUser, "Software\\Other", "ContactName"), "");

    EXPECT_TRUE(RegDeleteValue(TRegRoot::CurrentUser, key, "ContactName"));
    EXPECT_FALSE(RegDeleteValue(TRegRoot::CurrentUser, key, "ContactName"));
    EXPECT_EQ(RegReadString(TRegRoot::CurrentUser, key, "ContactName"), "");
    EXPECT_EQ(RegReadString(TRegRoot::CurrentUser, key, "ContactEmail"), "jane@example.org");

    EXPECT_FALSE(RegWriteString(TRegRoot::LocalMachine, key, "ContactName", "x"));
}

} // namespace
