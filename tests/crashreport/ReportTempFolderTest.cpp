/*
 * Tests the private per-program folder in which the reporter keeps its report files. The fixture
 * points XDG_RUNTIME_DIR at a fresh temporary folder and restores the old value after each test,
 * so GetReportTempFolder builds its folder there from the program's name plus ".qelExcept". The
 * tests check four things. The folder is made, or tightened, to mode 0700. DeleteReportTempFolder
 * removes it with all its files. A planted link or a folder owned by another user is refused and
 * left untouched. XDG_CACHE_HOME serves when no runtime folder is set.
 */
#include "crashreport/report/ReportTempFolder.h"

#include "crashreport/system/ReportPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Points the reporter's runtime folder at a fresh temporary folder.
class ReportTempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime_.isValid());
        // The old value is copied now, because getenv's pointer may not survive the setenv below.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
            old_ = old;
        }
        ::setenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit().constData(), 1);
    }
    void TearDown() override {
        // An empty old_ stands for an unset variable, so the variable is unset again rather than
        // set to "".
        if (old_.empty()) {
            ::unsetenv("XDG_RUNTIME_DIR");
        } else {
            ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
        }
    }

    // Built here, apart from the code under test, so that both must agree: the runtime path, the
    // program file name without its extension, then ".qelExcept", with no trailing slash.
    std::string expectedFolder() const {
        return runtime_.path().toStdString() + "/" +
               RemoveExtension(ExtractName(ProgramFilePath())) + ".qelExcept";
    }
    static void writeFile(const std::string& path) {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }

    QTemporaryDir runtime_;
    std::string old_;
};

TEST_F(ReportTempFolder, PrivateFolderIsMadeAndEmptiedAway) {
    const std::string folder = GetReportTempFolder();
    ASSERT_EQ(folder, expectedFolder() + "/");
    struct stat info {};
    ASSERT_EQ(::lstat(expectedFolder().c_str(), &info), 0);
    // Only the permission bits are compared: read, write and search for the owner, and nothing for
    // group or others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    writeFile(folder + "bugreport.txt");
    writeFile(folder + "screenshot");
    // A dot file is included to show that deletion removes hidden entries too.
    writeFile(folder + ".hidden");

    DeleteReportTempFolder();
    EXPECT_NE(::lstat(expectedFolder().c_str(), &info), 0);
    // Calling again on a folder that no longer exists is expected to do nothing and not fail.
    DeleteReportTempFolder(); // nothing there: nothing happens
}

TEST_F(ReportTempFolder, OpenFolderIsMadePrivate) {
    // mkdir's mode is cut by the umask, so chmod sets 0777 outright before the folder is handed to
    // the code.
    ASSERT_EQ(::mkdir(expectedFolder().c_str(), 0777), 0);
    ::chmod(expectedFolder().c_str(), 0777);
    EXPECT_EQ(GetReportTempFolder(), expectedFolder() + "/");
    struct stat info {};
    ASSERT_EQ(::lstat(expectedFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Someone plants the folder's name as a link to a folder of files: the link is refused, and
// deleting touches neither the files nor the link.
TEST_F(ReportTempFolder, PlantedLinkIsNeitherUsedNorFollowed) {
    QTemporaryDir victim;
    const std::string victimFile = victim.path().toStdString() + "/precious.txt";
    writeFile(victimFile);
    ASSERT_EQ(::symlink(victim.path().toLocal8Bit().constData(), expectedFolder().c_str()), 0);

    EXPECT_EQ(GetReportTempFolder(), "");
    DeleteReportTempFolder();
    struct stat info {};
    // stat follows paths, so this proves the file behind the link still exists. The lstat below
    // checks that the link itself is still a link.
    EXPECT_EQ(::stat(victimFile.c_str(), &info), 0);
    ASSERT_EQ(::lstat(expectedFolder().c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST_F(ReportTempFolder, FolderOfAnotherUserIsRefused) {
    // Handing a folder to another user with chown needs root, so the test is skipped otherwise.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs to hand a folder to another user";
    }
    ASSERT_EQ(::mkdir(expectedFolder().c_str(), 0700), 0);
    const std::string file = expectedFolder() + "/theirs.txt";
    writeFile(file);
    // Gives the folder a different owner and group while the files stay inside it.
    ASSERT_EQ(::chown(expectedFolder().c_str(), 65534, 65534), 0);
    EXPECT_EQ(GetReportTempFolder(), "");
    DeleteReportTempFolder();
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0);
}

TEST_F(ReportTempFolder, WithoutRuntimeFolderTheCacheFolderServes) {
    QTemporaryDir cache;
    ::unsetenv("XDG_RUNTIME_DIR");
    // Copied before setenv for the same reason as in SetUp. It is restored at the end, since
    // TearDown only handles XDG_RUNTIME_DIR.
    const char* oldCache = std::getenv("XDG_CACHE_HOME");
    const std::string keptCache = oldCache ? oldCache : "";
    ::setenv("XDG_CACHE_HOME", cache.path().toLocal8Bit().constData(), 1);
    EXPECT_EQ(GetReportTempFolder(), cache.path().toStdString() + "/" +
                                         RemoveExtension(ExtractName(ProgramFilePath())) +
                                         ".qelExcept/");
    DeleteReportTempFolder();
    // Only the program's folder was inside the temporary cache folder, so an empty cache folder
    // means deletion removed it.
    EXPECT_TRUE(QDir(cache.path()).isEmpty());
    if (oldCache) {
        ::setenv("XDG_CACHE_HOME", keptCache.c_str(), 1);
    } else {
        ::unsetenv("XDG_CACHE_HOME");
    }
}

} // namespace
