#include "web/MyUpdate.h"

#include "StandInService.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <sys/stat.h>
#include <thread>

namespace {

// Gives the lowercase hex MD5 of the bytes, in the same form as the list entries.
std::string md5Of(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

// Parent folders are created first, and the mode is set with chmod after writing, so the umask
// cannot change it.
void writeFile(const QString& path, const std::string& bytes, int mode = 0644) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes.data(), qint64(bytes.size()));
    f.close();
    ::chmod(path.toLocal8Bit().constData(), mode);
}

std::string readFile(const QString& path) {
    QFile f(path);
    // A missing file reads as "<missing>", so it never matches expected empty content.
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<missing>";
}

int modeOf(const QString& path) {
    struct stat info {};
    // Keeps the permission bits along with the setuid, setgid and sticky bits; -1 means stat
    // failed.
    return ::stat(path.toLocal8Bit().constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The updater fails the rename that puts the new file in place.
class FailingSwapUpdate : public TMyUpdate {
public:
    using TMyUpdate::TMyUpdate;

protected:
    bool moveFile(const std::string& from, const std::string& to) override {
        // Fails only moves whose source ends in ".~new", which is the downloaded file going into
        // place; moving the old file aside and back still works.
        return from.ends_with(".~new") ? false : TMyUpdate::moveFile(from, to);
    }
};

} // namespace

class MyUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.running());
        QDir().mkpath(program());
    }

    QString program() const { return root.filePath("program"); }
    QString local(const QString& name) const { return program() + "/" + name; }
    // A file the service offers.
    void serve(const QString& name, const std::string& bytes) {
        writeFile(root.filePath("service/files/" + name), bytes);
    }
    void list(const std::string& text) { writeFile(root.filePath("service/files.list"), text); }

    UpdaterConfig config(const std::string& password = testUpdaterPassword) const {
        // The id 7 is sent as id=7 with the list request.
        return {service.base() + "/software/tm/updater",
                program().toStdString() + "/",
                "files.php",
                7,
                "updater",
                password};
    }
    // The files the run fetched, list included, in order.
    std::vector<std::string> fetched() const {
        std::vector<std::string> names;
        // Only download requests carry a "file" field, listed in request order, so the list fetch
        // comes first.
        for (const QJsonObject& e : service.requests()) {
            if (e.contains("file")) {
                names.push_back(e["file"].toString().toStdString());
            }
        }
        return names;
    }
    // Names left in the program folder by a swap.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        // Searches subfolders too and includes folders, since swap names can belong to either.
        QDirIterator it(program(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString name = it.next();
            if (name.contains(".~")) {
                names.push_back(name.toStdString());
            }
        }
        return names;
    }
    std::vector<std::string> lines() const { return log.snapshot(); }

    QTemporaryDir root;
    StandInService service{root.filePath("service").toStdString()};
    LogLines log;
};

TEST_F(MyUpdateTest, FetchesOnlyChangedAndMissingFiles) {
    writeFile(local("same.txt"), "same");
    writeFile(local("tool.bin"), "old tool", 0755);
    writeFile(local("upper.txt"), "upper");
    writeFile(local("kept.txt"), "mine");
    serve("same.txt", "same");
    serve("kept.txt", "theirs");
    serve("tool.bin", "new tool");
    serve("sub/added.txt", "added");
    serve("never.txt", "never");
    // The space before sub/added.txt is ignored, and the line break ends an entry as ';' does;
    // otherwise sub/added.txt would have three '@'-parts and would not be fetched.
    list("same.txt@" + md5Of("same") + ";tool.bin@" + md5Of("new tool") + "; sub/added.txt@" +
         md5Of("added") + "\r\nnever.txt@0;kept.txt@0;upper.txt@" +
         QByteArray::fromStdString(md5Of("upper")).toUpper().toStdString() + ";onepart;a.txt@b@c");

    TMyUpdate update(config(), log);
    update.Execute();

    EXPECT_EQ(fetched(), (std::vector<std::string>{"files.php", "tool.bin", "sub/added.txt"}));
    EXPECT_EQ(service.requests()[0]["query"].toString(), "id=7");
    EXPECT_EQ(readFile(local("tool.bin")), "new tool");
    // A replaced file keeps the mode of the file it replaces.
    EXPECT_EQ(modeOf(local("tool.bin")), 0755);
    EXPECT_EQ(readFile(local("sub/added.txt")), "added");
    EXPECT_FALSE(QFile::exists(local("never.txt")));
    EXPECT_EQ(readFile(local("kept.txt")), "mine") << "digest 0: never downloaded";
    EXPECT_EQ(readFile(local("upper.txt")), "upper");
    EXPECT_TRUE(leftovers().empty());
    EXPECT_TRUE(update.UpdateReady());

    const std::vector<std::string> l = lines();
    ASSERT_EQ(l.size(), 4u);
    const QRegularExpression stamp("^\\[\\d\\d:\\d\\d\\]: ");
    EXPECT_TRUE(stamp.match(QString::fromStdString(l[0])).hasMatch());
    // Stamped lines begin with a 9-character "[hh:mm]: ", hence substr(9); lines that start with
    // "->" carry no stamp.
    EXPECT_EQ(l[0].substr(9), "Checking for updates");
    EXPECT_EQ(l[1].substr(9), "Downloading: tool.bin ... done.");
    EXPECT_EQ(l[2].substr(9), "Downloading: sub/added.txt ... done.");
    EXPECT_EQ(l[3], "-> New Version! Restart to apply changes.");
}

TEST_F(MyUpdateTest, NothingChangedAsksForNoRestart) {
    writeFile(local("same.txt"), "same");
    list("same.txt@" + md5Of("same"));
    TMyUpdate update(config(), log);
    update.Execute();
    EXPECT_FALSE(update.UpdateReady());
    EXPECT_EQ(fetched(), std::vector<std::string>{"files.php"});
    EXPECT_EQ(lines().back(), "-> Done. Nothing updated.");
}

TEST_F(MyUpdateTest, BadDownloadsAreNeverInstalled) {
    writeFile(local("a.txt"), "old a");
    writeFile(local("b.txt"), "old b");
    serve("a.txt", "new a");
    // The corrupt setting makes the service send a.txt with content that misses its digest.
    list("a.txt@" + md5Of("new a") + ";b.txt@" + md5Of("new b")); // b is not served: 404
    service.set("corrupt", "a.txt");

    TMyUpdate update(config(), log);
    update.Execute();
    EXPECT_EQ(readFile(local("a.txt")), "old a");
    EXPECT_EQ(readFile(local("b.txt")), "old b");
    EXPECT_TRUE(leftovers().empty());
    EXPECT_FALSE(update.UpdateReady());
    const std::vector<std::string> l = lines();
    // The six lines are the check, a download line and a failure line for each file, and the final
    // result.
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(l[1].substr(9), "Downloading: a.txt ... failed.");
    EXPECT_EQ(l[2], "-> Failed: a.txt");
    EXPECT_EQ(l[3].substr(9), "Downloading: b.txt ... failed.");
    EXPECT_EQ(l[4], "-> Failed: b.txt");
}

TEST_F(MyUpdateTest, FailedDownloadsLeaveNoFoldersBehind) {
    QDir().mkpath(local("empty"));
    // Neither file is served, so both downloads fail after their folders have been made.
    list("deep/er/x.txt@" + md5Of("x") + ";empty/new/y.txt@" + md5Of("y"));
    TMyUpdate update(config(), log);
    update.Execute();
    EXPECT_EQ(fetched(),
              (std::vector<std::string>{"files.php", "deep/er/x.txt", "empty/new/y.txt"}));
    EXPECT_FALSE(QFileInfo::exists(local("deep")));
    EXPECT_FALSE(QFileInfo::exists(local("empty/new")));
    EXPECT_TRUE(QFileInfo(local("empty")).isDir()) << "a folder that was there before stays";
}

TEST_F(MyUpdateTest, SwapNamesAreRefused) {
    // Each is the name its own download or swap would use, so the update would destroy it.
    const char* names[] = {"a.~new", "b.~old", "c.~old2", "sub/d.~new"};
    std::string entries;
    for (const char* name : names) {
        writeFile(local(name), "mine");
        serve(name, "theirs");
        entries += std::string(name) + "@" + md5Of("theirs") + ";";
    }
    // The list is written after the updater is built, which works because the list is fetched only
    // during Execute.
    TMyUpdate update(config(), log);
    list(entries);
    update.Execute();
    EXPECT_EQ(fetched(), std::vector<std::string>{"files.php"});
    const std::vector<std::string> l = lines();
    // The six lines are the check, one refusal per name and the final result.
    ASSERT_EQ(l.size(), 6u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(readFile(local(names[i])), "mine") << names[i];
        EXPECT_EQ(l[i + 1], std::string("-> Refused: ") + names[i]);
    }
}

TEST_F(MyUpdateTest, FailedSwapIsRolledBack) {
    writeFile(local("a.txt"), "old a");
    serve("a.txt", "new a");
    list("a.txt@" + md5Of("new a"));
    FailingSwapUpdate update(config(), log);
    update.Execute();
    EXPECT_EQ(readFile(local("a.txt")), "old a");
    EXPECT_TRUE(leftovers().empty());
    EXPECT_FALSE(update.UpdateReady());
    EXPECT_EQ(lines()[1].substr(9), "Downloading: a.txt ... failed.");
}

TEST_F(MyUpdateTest, OldNameInUseTakesTheNextNumber) {
    writeFile(local("a.txt"), "old a");
    // Both folders hold a file, so the swap moves the old a.txt to a.~old3.
    writeFile(local("a.~old/keep"), "x"); // neither can be deleted
    writeFile(local("a.~old2/keep"), "x");
    serve("a.txt", "new a");
    list("a.txt@" + md5Of("new a"));
    TMyUpdate update(config(), log);
    update.Execute();
    EXPECT_EQ(readFile(local("a.txt")), "new a");
    // The swap removes the moved-aside old file once the new one is in place.
    EXPECT_FALSE(QFile::exists(local("a.~old3")));
    EXPECT_TRUE(update.UpdateReady());
}

TEST_F(MyUpdateTest, NamesOutsideTheFolderAreRefused) {
    QDir().mkpath(root.filePath("outside"));
    // link points into an outside folder, and dangling points at a path outside that does not
    // exist yet.
    ASSERT_TRUE(QFile::link(root.filePath("outside"), local("link")));
    ASSERT_TRUE(QFile::link(root.filePath("outside/later"), local("dangling")));
    const std::string digest = md5Of("evil");
    for (const char* name : {"escape.txt", "abs.txt", "in.txt"}) {
        serve(name, "evil");
    }
    const std::string absolute = root.filePath("abs.txt").toStdString();
    // The name with a line feed is quoted twice so that it survives both splits.
    list("../escape.txt@" + digest + ";" + absolute + "@" + digest + ";sub\\x.txt@" + digest +
         ";c:x.txt@" + digest + ";\"\"\"new\nline.txt\"\"@" + digest + "\"" + ";link/in.txt@" +
         digest + ";sub/../../escape.txt@" + digest + ";dangling/in.txt@" + digest);
    // Files written after this marker are found by find -newer; the 20 ms pause keeps their times
    // apart from the marker's.
    writeFile(root.filePath("marker"), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    TMyUpdate update(config(), log);
    update.Execute();
    EXPECT_EQ(fetched(), std::vector<std::string>{"files.php"});
    QProcess find;
    // Any file written in the root outside the service folder would show up here.
    find.start("find", {root.path(), "-newer", root.filePath("marker"), "-type", "f", "-not",
                        "-path", root.filePath("service") + "/*"});
    ASSERT_TRUE(find.waitForFinished(60000));
    EXPECT_EQ(find.readAllStandardOutput().toStdString(), "");
    const std::vector<std::string> l = lines();
    // The ten lines are the check, one refusal for each of the eight entries and the final result.
    // The fifth entry's line feed is logged as '?'.
    ASSERT_EQ(l.size(), 10u);
    EXPECT_EQ(l[1], "-> Refused: ../escape.txt");
    EXPECT_EQ(l[5], "-> Refused: new?line.txt");
    EXPECT_EQ(l[6], "-> Refused: link/in.txt");
}

TEST_F(MyUpdateTest, StopBetweenFilesEndsTheRun) {
    for (const char* name : {"f1.txt", "f2.txt", "f3.txt"}) {
        serve(name, name);
    }
    list("f1.txt@" + md5Of("f1.txt") + ";f2.txt@" + md5Of("f2.txt") + ";f3.txt@" + md5Of("f3.txt"));
    // The service holds back its answer to f2.txt for 60 seconds.
    service.set("stall", "/software/tm/updater/f2.txt,60");
    TMyUpdate update(config(), log);
    std::atomic<bool> finished{false};
    update.start([&] { finished = true; });
    QElapsedTimer timer;
    timer.start();
    // Three fetches means the list, f1.txt and f2.txt, so f2's transfer is under way.
    while (fetched().size() < 3 && timer.elapsed() < 60000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    update.StopUpdate();
    timer.restart();
    update.join();
    EXPECT_LT(timer.elapsed(), 30000) << "the transfer under way is aborted before its answer";
    // The end callback still runs after a stop.
    EXPECT_TRUE(finished);

    EXPECT_EQ(fetched(), (std::vector<std::string>{"files.php", "f1.txt", "f2.txt"}));
    EXPECT_EQ(readFile(local("f1.txt")), "f1.txt");
    EXPECT_FALSE(QFile::exists(local("f2.txt")));
    EXPECT_FALSE(QFile::exists(local("f3.txt")));
    EXPECT_TRUE(leftovers().empty());
    const std::vector<std::string> l = lines();
    EXPECT_NE(std::find(l.begin(), l.end(), "-> Closing. Please wait ..."), l.end());
}

TEST_F(MyUpdateTest, RefusedLoginIsAConnectionError) {
    list("a.txt@" + md5Of("a"));
    TMyUpdate update(config("wrong"), log);
    update.Execute();
    EXPECT_EQ(lines().back().substr(9), "-> Update failed - Connection Error");
    // A refused login fetches nothing, so the program folder stays empty.
    EXPECT_TRUE(QDir(program()).isEmpty());
}

TEST(UpdaterNamesTest, NewAndOldNamesReplaceTheLastExtension) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/p/a.exe", "/p/a.~new"},
        {"/p/dir.v2/file", "/p/dir.v2/file.~new"},
        {"/p/a.tar.gz", "/p/a.tar.~new"},
        {"/p/noext", "/p/noext.~new"},
    };
    for (const auto& [path, expected] : cases) {
        // Only the last dot of the final path component counts: dir.v2/file has no extension and
        // gets one appended, while a.tar.gz loses only ".gz".
        EXPECT_EQ(changeFileExt(path, ".~new"), expected);
    }
}

TEST(UpdaterStartTest, OffWhenTheFolderIsNotTheProgramsOwn) {
    QTemporaryDir folder;
    // The globals point at a fresh temporary folder, which startUpdater will not update.
    initGlobals(folder.path().toStdString() + "/");
    startUpdater("http://127.0.0.1:1/software/tm/updater");
    EXPECT_FALSE(vars().services.updaterRunning);
    EXPECT_EQ(
        vars().services.logLines.snapshot(),
        std::vector<std::string>{"-> Updates are off: the program folder cannot be written."});
    {
        std::lock_guard lock(vars().services.uploadCountLock);
        EXPECT_EQ(vars().services.runningUploadCount, 0) << "no statistics post either";
    }
    // The globals are released so that later tests start from fresh ones.
    freeGlobals();
}

// The main window's side: one run at a time, its statistics post, and the restart request
// that its end handler makes on the GUI thread.
class UpdaterRunTest : public WebFixture {
protected:
    void SetUp() override {
        WebFixture::SetUp();
        ASSERT_TRUE(program.isValid() && files.isValid());
    }
    void runUpdate(const std::string& list) {
        writeFile(files.filePath("files.list"), list);
        service.set("files_folder", files.path().toStdString());
        startUpdaterIn(service.base() + "/software/tm/updater", program.path().toStdString() + "/");
        // The second start comes while the first run is still going and is ignored.
        startUpdaterIn(service.base() + "/software/tm/updater", program.path().toStdString() + "/");
        EXPECT_TRUE(vars().services.updaterRunning);
        QElapsedTimer timer;
        timer.start();
        while (vars().services.updaterRunning && timer.elapsed() < 60000) {
            // The end handler runs on the GUI thread and clears updaterRunning, so events are
            // pumped in 20 ms slices until it does, with a 60-second cap.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        EXPECT_FALSE(vars().services.updaterRunning);
    }

    QTemporaryDir program;
    QTemporaryDir files;
};

TEST_F(UpdaterRunTest, OnlyAChangeAsksForARestart) {
    // Digest 0 means nothing is fetched, so this run changes nothing.
    runUpdate("a.txt@0");
    EXPECT_FALSE(vars().services.restartRequired);
    writeFile(files.filePath("files/a.txt"), "a");
    runUpdate("a.txt@" + md5Of("a"));
    EXPECT_TRUE(vars().services.restartRequired);
    EXPECT_EQ(readFile(program.filePath("a.txt")), "a");
    EXPECT_EQ(service.requestsTo("updater/files.php").size(), 2u) << "one run at a time";
    QElapsedTimer timer;
    timer.start();
    // Waits up to 20 seconds for the statistics posts still in flight before counting them.
    while (timer.elapsed() < 20000 && [] {
        std::lock_guard lock(vars().services.uploadCountLock);
        return vars().services.runningUploadCount > 0;
    }()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(service.requestsTo("api/runTimes.php").size(), 2u) << "no post for an ignored start";
}
