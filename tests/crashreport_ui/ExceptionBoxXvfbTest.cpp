#include "X11TestTools.h"
#include "XvfbServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

void xdotool(const QStringList& arguments) {
    QProcess::execute("xdotool", arguments);
}

void keepScreen(const char* name) {
    QProcess::execute("import", {"-window", "root", QString(CRASH_UI_SHOTS "/") + name});
}

int windowHeight(const std::string& window) {
    QProcess p;
    p.start("xwininfo", {"-id", QString::fromStdString(window)});
    p.waitForFinished(10000);
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    return info.section("Height:", 1).section('\n', 0, 0).trimmed().toInt();
}

// As waitFor, with room for a loaded machine: the program starts its crash-UI process and
// computes a report first.
bool waitLong(const std::function<bool()>& condition) {
    for (int i = 0; i < 6; ++i) {
        if (waitFor(condition)) {
            return true;
        }
    }
    return false;
}

QString contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// A failing program's box in the editor's crash-UI process, driven by keys as a user would:
// save, send by mail, the details, then Esc ends the program, which cannot go on.
TEST(ExceptionBoxUnderXvfb, SaveSendDetailsAndClose) {
    XvfbServer xvfb("1024x768x24");
    ASSERT_TRUE(xvfb.running());
    QTemporaryDir home;
    QDir().mkpath(home.path() + "/run");
    QFile::setPermissions(home.path() + "/run",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(home.path() + "/bin");
    const QString opener = home.path() + "/bin/xdg-open";
    {
        QFile script(opener);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(("#!/bin/sh\nprintf '%s' \"$1\" > '" + home.path() + "/opened'\n").toUtf8());
    }
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    const ScopedEnv config("XDG_CONFIG_HOME", qPrintable(home.path()));
    const ScopedEnv runtime("XDG_RUNTIME_DIR", qPrintable(home.path() + "/run"));
    const std::string path = (home.path() + "/bin:").toStdString() + std::getenv("PATH");
    const ScopedEnv searchPath("PATH", path.c_str());

    QProcess subject;
    subject.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    subject.start(BOX_SUBJECT, {TAMBERLY_EXE, home.path()});
    ASSERT_TRUE(waitLong([] { return !windowsNamed("box_subject").empty(); }));
    const std::string box = windowsNamed("box_subject");
    QThread::msleep(400);
    keepScreen("exception_box.png");
    const int plainHeight = windowHeight(box);

    // Send has the focus; Tab goes on to Save, whose file dialog takes the offered name.
    xdotool({"mousemove", "512", "384", "key", "Tab", "Return"});
    ASSERT_TRUE(waitLong([] { return !windowsNamed("Save As").empty(); }));
    QThread::msleep(400);
    keepScreen("exception_box_save.png");
    xdotool({"mousemove", "512", "384", "key", "Return"});
    const QString report = home.path() + "/bugreport.txt";
    ASSERT_TRUE(waitLong([&] { return contentOf(report).contains("exception message"); }));
    EXPECT_TRUE(contentOf(report).contains("Access violation at address"));

    xdotool({"mousemove", "512", "384", "key", "shift+Tab", "Return"});
    ASSERT_TRUE(waitLong([&] { return QFile::exists(home.path() + "/opened"); }));
    const QString mail = contentOf(home.path() + "/opened");
    EXPECT_TRUE(mail.startsWith("mailto:bugs@example.test?subject="))
        << mail.left(80).toStdString();
    EXPECT_TRUE(mail.contains("exception%20message")) << "the report is the mail's text";

    // Show is three buttons on; the box comes again with the report in tabs.
    xdotool({"mousemove", "512", "384", "key", "Tab", "Tab", "Tab", "Return"});
    ASSERT_TRUE(waitLong([&] {
        const std::string shown = windowsNamed("box_subject");
        return !shown.empty() && windowHeight(shown) > plainHeight + 400;
    }));
    QThread::msleep(400);
    keepScreen("exception_box_details.png");

    xdotool({"mousemove", "512", "384", "key", "Escape"});
    ASSERT_TRUE(subject.waitForFinished(60000));
    EXPECT_EQ(subject.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(subject.exitCode(), 1) << "close ends the program with 1";
    EXPECT_FALSE(subject.readAllStandardOutput().contains("continued"));
}
