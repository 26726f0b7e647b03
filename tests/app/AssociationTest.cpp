/*
 * Runs the external association helper, and the system's xdg-mime, desktop-file-validate and gio
 * tools, in a temporary home with its own XDG data and config folders. Each test checks the files
 * and MIME lookups that result. SetUp points HOME and both XDG folders at the temporary directory
 * and clears the variables that name a desktop session. The tools therefore read and write only
 * there. run starts a process with that environment and collects its exit code and output. The
 * last test checks the pure functions that build the helper's command line and the desktop entry's
 * Exec value.
 */
#include "ProcessRun.h"
#include "app/FileAssociation.h"
#include "associate/XdgAssociation.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE in a void function returns early when the file cannot be opened, so nothing is
// written.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A missing or unreadable file reads as empty, which the polling loop relies on until the launched
// program has written its output.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The helper and the outside tools, all in a home of their own.
class AssociationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        // Data and config folders under the temporary home. Only the config folder is created, so
        // a test can tell whether the helper created the data folder itself.
        folders = {home.filePath("data"), home.filePath("config")};
        QDir().mkpath(folders.configHome);
        environment.insert("HOME", home.path());
        environment.insert("XDG_DATA_HOME", folders.dataHome);
        environment.insert("XDG_CONFIG_HOME", folders.configHome);
        // With no desktop session named, the tools see none and work only through the XDG files
        // under the temporary home.
        environment.remove("XDG_CURRENT_DESKTOP");
        environment.remove("DESKTOP_SESSION");
        environment.remove("KDE_FULL_SESSION");
        environment.remove("GNOME_DESKTOP_SESSION_ID");
    }

    // A process that times out after 60 s or crashes keeps ProcessRun's default exit code.
    // Standard output is trimmed so that a printed MIME type compares equal without its newline.
    ProcessRun run(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        ProcessRun result;
        if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit) {
            result.exitCode = process.exitCode();
        }
        result.out = process.readAllStandardOutput().trimmed();
        result.err = process.readAllStandardError();
        return result;
    }
    // TAMBERLY_ASSOCIATE names the helper program the tests run.
    ProcessRun helper(const QStringList& arguments) { return run(TAMBERLY_ASSOCIATE, arguments); }
    QByteArray xdgMime(const QStringList& arguments) { return run("xdg-mime", arguments).out; }

    // A stand-in for the editor that writes its arguments, one per line.
    QString makeStub() {
        // A space and a literal "$1" in both the folder and the file name check that the desktop
        // entry quotes the program path.
        const QString stub = home.filePath("my editor $1/tam berly");
        QDir().mkpath(QFileInfo(stub).path());
        // The shell script prints each argument it gets on its own line into arguments.txt, so the
        // test can count how the path was split.
        writeFile(stub, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                            home.filePath("arguments.txt").toUtf8() + "\"\n");
        // Only the owner may run it, which is enough for gio launched under the same user.
        QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return stub;
    }

    QString desktopFile() const { return folders.dataHome + "/applications/tamberly-vlp.desktop"; }

    QTemporaryDir home;
    XdgFolders folders;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

TEST_F(AssociationTest, LinkMakesProjectFilesOpenWithTheProgramAsOneArgument) {
    const QString stub = makeStub();
    // An unrelated existing default that the helper must leave in place.
    writeFile(folders.configHome + "/mimeapps.list",
              "[Default Applications]\ntext/plain=other.desktop;\n");
    // The arguments are the extension, the file type's description, the program's name and the
    // absolute program path.
    ASSERT_EQ(helper({"link", "vlp", "Tamberly File", "Tamberly", stub}).exitCode, 0);

    // The size is given explicitly because the bytes contain zeros, which would end a C string
    // early.
    const QByteArray project("\x80\xfe\xff\xff\x03\x00\x00\x00rest of a project", 25);
    writeFile(home.filePath("a b.vlp"), project);
    // The same content under another extension checks that the MIME type is found from the content
    // alone.
    writeFile(home.filePath("renamed.bin"), project);
    EXPECT_EQ(xdgMime({"query", "filetype", home.filePath("a b.vlp")}),
              "application/x-tamberly-vlp");
    EXPECT_EQ(xdgMime({"query", "filetype", home.filePath("renamed.bin")}),
              "application/x-tamberly-vlp")
        << "found by its signature";
    EXPECT_EQ(xdgMime({"query", "default", "application/x-tamberly-vlp"}), "tamberly-vlp.desktop");
    EXPECT_TRUE(
        readFile(folders.configHome + "/mimeapps.list").contains("\ntext/plain=other.desktop;\n"));
    const ProcessRun valid = run("desktop-file-validate", {desktopFile()});
    EXPECT_EQ(valid.exitCode, 0) << valid.out.toStdString() << valid.err.toStdString();
    // The Exec value is the escaped program followed by " %f", which passes a single file path.
    EXPECT_EQ(openCommandForExtension(folders, ".vlp"), desktopExecProgram(stub) + " %f");

    // The desktop entry starts the program with the path as one argument.
    ASSERT_EQ(run("gio", {"launch", desktopFile(), home.filePath("a b.vlp")}).exitCode, 0);
    QByteArray arguments;
    // gio returns before the program has run, so the test polls every 50 ms, up to 1200 times (60
    // s), until the script's output appears.
    for (int i = 0; i < 1200 && arguments.isEmpty(); ++i) { // a minute, for a loaded machine
        QThread::msleep(50);
        arguments = readFile(home.filePath("arguments.txt"));
    }
    // Exactly one line, the whole path with its space, proves the path arrived as one argument.
    EXPECT_EQ(arguments, home.filePath("a b.vlp").toUtf8() + "\n");
}

TEST_F(AssociationTest, UnlinkRemovesOnlyThisProgramsEntries) {
    const QString stub = makeStub();
    // Entries for the same MIME type that belong to another program, and which unlink must keep.
    writeFile(folders.configHome + "/mimeapps.list",
              "[Added Associations]\napplication/x-tamberly-vlp=other.desktop;\n"
              "[Default Applications]\ntext/plain=other.desktop;\n");
    // The extension is given here with its leading dot, while the link test above gives it without
    // one.
    ASSERT_EQ(helper({"link", ".vlp", "Tamberly File", "Tamberly", stub}).exitCode, 0);
    // Only the four leading bytes of a project file, enough for content detection.
    writeFile(home.filePath("a.vlp"), "\x80\xfe\xff\xff");
    ASSERT_EQ(xdgMime({"query", "filetype", home.filePath("a.vlp")}), "application/x-tamberly-vlp");

    ASSERT_EQ(helper({"unlink", ".vlp"}).exitCode, 0);
    EXPECT_NE(xdgMime({"query", "filetype", home.filePath("a.vlp")}), "application/x-tamberly-vlp");
    EXPECT_NE(xdgMime({"query", "default", "application/x-tamberly-vlp"}), "tamberly-vlp.desktop");
    EXPECT_FALSE(QFile::exists(desktopFile()));
    EXPECT_TRUE(openCommandForExtension(folders, ".vlp").isEmpty());
    // Byte-for-byte the file as written before link, so the helper removed exactly what it added.
    EXPECT_EQ(readFile(folders.configHome + "/mimeapps.list"),
              "[Added Associations]\napplication/x-tamberly-vlp=other.desktop;\n"
              "[Default Applications]\ntext/plain=other.desktop;\n");
}

TEST_F(AssociationTest, OtherCommandLinesChangeNothing) {
    const QStringList wrong[] = {{},
                                 {"link", ".vlp", "Tamberly File", "Tamberly"},
                                 {"unlink"},
                                 {"unlink", ".vlp", "extra"},
                                 {"relink", ".vlp"}};
    for (const QStringList& arguments : wrong) {
        // A missing, extra or unknown argument is a usage error, exit code 2.
        EXPECT_EQ(helper(arguments).exitCode, 2) << arguments.join(' ').toStdString();
    }
    // A relative program path is refused with exit code 1 instead of a usage error.
    EXPECT_EQ(helper({"link", ".vlp", "T", "T", "relative/path"}).exitCode, 1);
    // None of the refused commands created the data folder or the mimeapps.list file.
    EXPECT_FALSE(QDir(folders.dataHome).exists());
    EXPECT_FALSE(QFile::exists(folders.configHome + "/mimeapps.list"));
}

TEST(AssociationArguments, AreTheFivePartsOfTheLinkCommand) {
    // Linking passes the extension, description, name and program path; unlinking needs only the
    // extension.
    EXPECT_EQ(associationHelperArguments(true, "/opt/t m/tamberly"),
              (QStringList{"link", ".vlp", "Tamberly File", "Tamberly", "/opt/t m/tamberly"}));
    EXPECT_EQ(associationHelperArguments(false, "/x"), (QStringList{"unlink", ".vlp"}));
    // Quoted as an Exec argument, then every backslash doubled as a desktop-entry string.
    EXPECT_EQ(desktopExecProgram(R"(/a b/$x\y%z"q)"), R"("/a b/\\$x\\\\y%%z\\"q")");
}

} // namespace
