#include "../crashreport/NetStandIn.h"
#include "X11TestTools.h"
#include "XvfbServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRect>
#include <QTemporaryDir>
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
    const PrivateHome home;
    QDir().mkpath(home.path() + "/bin");
    const QString opener = home.path() + "/bin/xdg-open";
    {
        QFile script(opener);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(("#!/bin/sh\nprintf '%s' \"$1\" > '" + home.path() + "/opened'\n").toUtf8());
    }
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const std::string path = (home.path() + "/bin:").toStdString() + std::getenv("PATH");
    const ScopedEnv searchPath("PATH", path.c_str());

    QProcess subject;
    subject.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    subject.start(BOX_SUBJECT, {TAMBERLY_EXE, home.path()});
    ASSERT_TRUE(waitFor([] { return !windowsNamed("box_subject").empty(); }));
    const std::string box = windowsNamed("box_subject");
    QThread::msleep(400);
    keepScreen("exception_box.png");
    const int plainHeight = windowHeight(box);

    // Send has the focus; Tab goes on to Save, whose file dialog takes the offered name.
    xdotool({"mousemove", "512", "384", "key", "Tab", "Return"});
    ASSERT_TRUE(waitFor([] { return !windowsNamed("Save As").empty(); }));
    QThread::msleep(400);
    keepScreen("exception_box_save.png");
    xdotool({"mousemove", "512", "384", "key", "Return"});
    const QString report = home.path() + "/bugreport.txt";
    ASSERT_TRUE(waitFor([&] { return contentOf(report).contains("exception message"); }));
    EXPECT_TRUE(contentOf(report).contains("Access violation at address"));

    xdotool({"mousemove", "512", "384", "key", "shift+Tab", "Return"});
    ASSERT_TRUE(waitFor([&] { return QFile::exists(home.path() + "/opened"); }));
    const QString mail = contentOf(home.path() + "/opened");
    EXPECT_TRUE(mail.startsWith("mailto:bugs@example.test?subject="))
        << mail.left(80).toStdString();
    EXPECT_TRUE(mail.contains("exception%20message")) << "the report is the mail's text";
    // A mail program opened delivers nothing: a message says where the report stays.
    QThread::msleep(1500);
    keepScreen("exception_box_mail_opened.png");
    xdotool({"mousemove", "512", "384", "key", "Return"});

    // Show is three buttons on; the box comes again with the report in tabs.
    xdotool({"mousemove", "512", "384", "key", "Tab", "Tab", "Tab", "Return"});
    ASSERT_TRUE(waitFor([&] {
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

namespace {

// The one window shown with that title, once there is exactly one ("" when none comes).
std::string onlyWindowNamed(const QString& title) {
    std::string found;
    waitFor([&] {
        found = windowsNamed(title);
        return !found.empty() && found.find('\n') == std::string::npos;
    });
    return found.find('\n') == std::string::npos ? found : std::string();
}

// Where a window stands among the screen's top windows, as xwininfo lists them: the window
// nearest the user first.
int stackingPlace(const std::string& window) {
    QProcess p;
    p.start("xwininfo", {"-root", "-children"});
    p.waitForFinished(10000);
    const QString wanted = "0x" + QString::number(std::stoul(window), 16) + " ";
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed().startsWith(wanted)) {
            return i;
        }
    }
    return -1;
}

QRect geometryOf(const std::string& window) {
    QProcess p;
    p.start("xwininfo", {"-id", QString::fromStdString(window)});
    p.waitForFinished(10000);
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    const auto value = [&](const char* key) {
        return info.section(key, 1).section('\n', 0, 0).trimmed().toInt();
    };
    return {value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"),
            value("Height:")};
}

void clickAt(QPoint at) {
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

QString fromHex(const QJsonValue& hex) {
    return QString::fromLatin1(QByteArray::fromHex(hex.toString().toLatin1()));
}

} // namespace

// The assistants as a user reaches them from the box: send shows the contact, details and
// screenshot pages over the box, and the upload carries the sender and the attachment as
// chosen; save and print open pre-filled; the automatic save at the end shows nothing.
TEST(ExceptionBoxUnderXvfb, AssistantsOfSendSaveAndPrint) {
    XvfbServer xvfb("1024x768x24");
    ASSERT_TRUE(xvfb.running());
    const PrivateHome home;
    NetStandIn server(home.path().toStdString(), {"http"});
    ASSERT_NE(server.port(), 0);

    QProcess subject;
    subject.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    subject.start(BOX_SUBJECT, {TAMBERLY_EXE, home.path(), QString::number(server.port())});
    ASSERT_TRUE(waitFor([] { return !windowsNamed("box_subject").empty(); }));
    const std::string box = windowsNamed("box_subject");
    QThread::msleep(400);

    // Send has the focus. Without a window manager keys go to the window under the pointer.
    xdotool({"mousemove", "512", "384", "key", "Return"});
    ASSERT_TRUE(waitFor([] { return !windowsNamed("Send Assistant").empty(); }));
    QThread::msleep(400);
    const std::string contact = onlyWindowNamed("Send Assistant");
    EXPECT_LT(stackingPlace(contact), stackingPlace(box)) << "the page is in front of the box";
    const QPoint pageAt = geometryOf(contact).topLeft();
    // Each page opens in its first field; Enter in the last one goes on.
    xdotool({"mousemove", "512", "384", "type", "Pat Doe"});
    xdotool({"key", "Tab", "type", "pat@example.org"});
    QThread::msleep(200);
    keepScreen("send_assistant_contact.png");
    xdotool({"key", "Return"});
    QThread::msleep(600);
    EXPECT_EQ(geometryOf(onlyWindowNamed("Send Assistant")).topLeft(), pageAt) << "placed once";
    xdotool({"mousemove", "512", "384", "type", "it broke"});
    xdotool({"key", "Tab", "Return"});
    QThread::msleep(600);
    const QRect shotPage = geometryOf(onlyWindowNamed("Send Assistant"));
    EXPECT_EQ(shotPage.topLeft(), pageAt);
    // The switch off, then Continue, both at their places on the page.
    clickAt(shotPage.topLeft() + QPoint(27, 46));
    QThread::msleep(300);
    keepScreen("send_assistant_screenshot.png");
    clickAt(shotPage.bottomLeft() + QPoint(49, -24));

    const auto records = server.records();
    ASSERT_EQ(records.size(), 1u);
    QString mailFrom;
    for (const QJsonValue& field : records[0]["fields"].toArray()) {
        if (field.toArray()[0].toString() == "MailFrom") {
            mailFrom = field.toArray()[1].toString();
        }
    }
    EXPECT_EQ(mailFrom, "Pat Doe <pat@example.org>");
    QStringList files;
    QString report;
    for (const QJsonValue& file : records[0]["files"].toArray()) {
        files << file.toObject()["name"].toString();
        if (files.back() == "BugReport") {
            report = fromHex(file.toObject()["hex"]);
        }
    }
    EXPECT_EQ(files, QStringList{"BugReport"}) << "no screenshot: its switch was turned off";
    EXPECT_TRUE(report.contains("contact email     : pat@example.org")) << report.toStdString();
    EXPECT_TRUE(report.contains("error details:\r\nit broke"));

    // Save: the same pages, filled in, each opening in its first field: Enter goes through the
    // contact page, Tab leaves the description for Continue; then the file dialog.
    xdotool({"mousemove", "512", "384", "key", "Tab", "Return"});
    ASSERT_TRUE(waitFor([] { return !windowsNamed("Save Assistant").empty(); }));
    QThread::msleep(400);
    keepScreen("save_assistant_contact.png");
    xdotool({"mousemove", "512", "384", "key", "Return", "Return"});
    QThread::msleep(600);
    xdotool({"mousemove", "512", "384", "key", "Tab", "Return"});
    ASSERT_TRUE(waitFor([] { return !windowsNamed("Save As").empty(); }));
    QThread::msleep(400);
    xdotool({"mousemove", "512", "384", "key", "Return"});
    const QString saved = home.path() + "/bugreport.txt";
    EXPECT_TRUE(waitFor([&] { return contentOf(saved).contains("contact name      : Pat Doe"); }));

    // Print, with no printer on this machine: into a PDF file in the home folder.
    QThread::msleep(400);
    const QRect boxArea = geometryOf(box);
    clickAt(boxArea.topLeft() + QPoint(322, 119)); // the print button, third in the row
    ASSERT_TRUE(waitFor([] { return !windowsNamed("Print Assistant").empty(); }));
    QThread::msleep(400);
    xdotool({"mousemove", "512", "384", "key", "Return", "Return"});
    QThread::msleep(600);
    xdotool({"mousemove", "512", "384", "key", "Tab", "Return"});
    ASSERT_TRUE(waitFor([] { return !windowsNamed("print bug report").empty(); }));
    QThread::msleep(400);
    keepScreen("print_to_pdf.png");
    xdotool({"mousemove", "512", "384", "key", "Return"});
    const QString pdf = home.path() + "/bugreport.pdf";
    ASSERT_TRUE(waitFor([&] { return QFileInfo(pdf).size() > 0; }));
    QThread::msleep(500);
    QProcess text;
    text.start("pdftotext", {pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    EXPECT_TRUE(text.readAllStandardOutput().contains("Pat Doe"));

    // Esc closes; the automatic save then runs no assistant, so the program ends.
    xdotool({"mousemove", "512", "384", "key", "Escape"});
    ASSERT_TRUE(subject.waitForFinished(60000));
    EXPECT_EQ(subject.exitCode(), 1);
}
