/*
 * Checks the desktop helpers: reducing an Exec line to its program, finding the program for an
 * extension through a private XDG database, passing only web addresses to QDesktopServices,
 * starting a helper with a quoted argument, and resolving links in a path. Environment variables
 * are restored by ScopedEnv, and URL handlers are unset before the test ends.
 */
#include "engine/ShellRoutines.h"

#include "TestFiles.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Its open slot is registered as the handler of several schemes, so URLs handed to
// QDesktopServices for those schemes land in opened instead of a browser.
class UrlRecorder : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { opened << url.toString(); }

public:
    QStringList opened;
};

// Points one environment variable elsewhere for the life of a test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value.toUtf8());
    }
    ~ScopedEnv() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

} // namespace

TEST(ShellRoutines, OpenCommandCleaning) {
    // The program is the first token with its quotes removed. Field codes such as %f, %F and %u
    // and empty quoted tokens are dropped, and a line holding only a field code gives an empty
    // program.
    const std::pair<const char*, const char*> cases[] = {
        {R"("/opt/t/tamberly" "%f")", "/opt/t/tamberly"},
        {R"("/opt/my app/tamberly" %F)", "/opt/my app/tamberly"},
        {"/usr/bin/tamberly %u", "/usr/bin/tamberly"},
        {"/usr/bin/tamberly", "/usr/bin/tamberly"},
        {R"("/usr/bin/tamberly")", "/usr/bin/tamberly"},
        {R"("/a b/c" "" %f)", "/a b/c"},
        {"%f", ""},
        {"", ""},
    };
    for (const auto& [command, program] : cases) {
        EXPECT_EQ(cleanOpenCommand(command), program) << command;
    }
}

// The MIME and application look-ups read their folders once per process: one set of folders
// serves every run of the test in the process.
TEST(ShellRoutines, OpenCommandFollowsTheDesktopDatabase) {
    static QTemporaryDir home;
    const QString data = home.filePath("data");
    const QString config = home.filePath("config");
    writeFileBytes(data + "/mime/packages/types.xml",
                   "<?xml version=\"1.0\"?>\n"
                   "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                   "<mime-type type=\"text/plain\"><glob pattern=\"*.txt\"/></mime-type>\n"
                   "<mime-type type=\"application/x-tamberly-project\">"
                   "<glob pattern=\"*.vlp\"/></mime-type>\n"
                   "</mime-info>\n");
    // The default list names gone.desktop first, which has no entry file, so the look-up must move
    // on to tamberly.desktop. other.desktop is only an added association and must not count.
    writeFileBytes(config + "/mimeapps.list",
                   "[Added Associations]\n"
                   "application/x-tamberly-project=other.desktop;\n"
                   "[Default Applications]\n"
                   "application/x-tamberly-project=gone.desktop;tamberly."
                   "desktop;\n");
    // The desktop counts only applications whose program is there.
    const QString program = home.filePath("my app/tamberly");
    writeFileBytes(program, "#!/bin/sh\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    // The action's Exec is /wrong, so getting /wrong back would show that a desktop action was
    // read instead of the main entry.
    writeFileBytes(data + "/applications/tamberly.desktop",
                   "[Desktop Entry]\nType=Application\nName=Tamberly\nExec=\"" + program.toUtf8() +
                       "\" %f\nActions=New;\n"
                       "[Desktop Action New]\nName=New\nExec=/wrong %f\n");
    const ScopedEnv dataHome("XDG_DATA_HOME", data);
    // The system folders point to a missing directory, so only the files written above are found.
    const ScopedEnv dataDirs("XDG_DATA_DIRS", home.filePath("none"));
    const ScopedEnv configHome("XDG_CONFIG_HOME", config);
    const ScopedEnv configDirs("XDG_CONFIG_DIRS", home.filePath("none"));

    EXPECT_EQ(getOpenCommandForExtension("vlp"), program.toStdString());
    EXPECT_EQ(getOpenCommandForExtension("VLP"), program.toStdString());
    EXPECT_EQ(getOpenCommandForExtension("txt"), "") << "no default application";
    EXPECT_EQ(getOpenCommandForExtension("png"), "") << "unknown type";
}

TEST(ShellRoutines, OnlyWebAddressesReachTheBrowser) {
    UrlRecorder recorder;
    // The refused schemes get the recorder too, so a refused address that was passed on would
    // appear in opened.
    for (const char* scheme : {"http", "https", "file", "ftp", "javascript"}) {
        QDesktopServices::setUrlHandler(scheme, &recorder, "open");
    }
    EXPECT_TRUE(openUrlInBrowser("http://example.org/software/tm/uploads/?id=5"));
    EXPECT_TRUE(openUrlInBrowser("HTTPS://example.org/"));
    for (const char* refused : {"file:///etc/passwd", "ftp://example.org/", "javascript:alert(1)",
                                "http://", "", "/tmp/x", "example.org"}) {
        EXPECT_FALSE(openUrlInBrowser(refused)) << refused;
    }
    // Unset before the recorder goes out of scope, so no handler is left pointing at a destroyed
    // object.
    for (const char* scheme : {"http", "https", "file", "ftp", "javascript"}) {
        QDesktopServices::unsetUrlHandler(scheme);
    }
    EXPECT_EQ(recorder.opened, (QStringList{"http://example.org/software/tm/uploads/?id=5",
                                            "https://example.org/"}));
}

TEST(ShellRoutines, HelperStartsWithQuotedArgumentsWhole) {
    QTemporaryDir dir;
    const QString target = dir.filePath("a b.txt");
    ASSERT_TRUE(shellExecuteElevated("/usr/bin/touch", ("\"" + target + "\"").toStdString()));
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(target) && timer.elapsed() < 60000) {
        QThread::msleep(10);
    }
    EXPECT_TRUE(QFileInfo::exists(target));
    // No file named a shows that the quoted path reached touch as one argument and was not split
    // at the space.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("a")));
    EXPECT_FALSE(shellExecuteElevated(dir.filePath("no such program").toStdString(), ""));
}

TEST(ShellRoutines, NormalizedPathResolvesLinks) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    // The expected path is built on the canonical folder, because the temporary folder's own path
    // may run through a link.
    const QString real = QFileInfo(dir.path()).canonicalFilePath() + "/real.vlp";
    writeFileBytes(real, "x");
    ASSERT_TRUE(QFile::link(real, dir.filePath("link.vlp")));
    EXPECT_EQ(shellNormalizePath(dir.filePath("sub/../link.vlp").toStdString()),
              real.toStdString());
    EXPECT_EQ(shellNormalizePath("/no/such/file"), "/no/such/file");
}

#include "ShellRoutinesTest.moc"
