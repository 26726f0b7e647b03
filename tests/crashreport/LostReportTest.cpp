// The report is never lost or stuck: a folder another user keeps locked, names planted ahead
// by another user, full disks, a fault while the reporter is being installed. Each row runs
// the crasher program in a child process.
#include "CrasherRun.h"
#include "TestTools.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A user id other than the test's own, given to planted files and folders with chown; chown to
// another user needs privilege, so without it those cases are skipped.
constexpr uid_t noUser = 65534;
// Generous for a loaded machine; a save stuck on a lock would never end.
constexpr int endBound = 120;

// Keeps a stack of undo actions (tmpfs unmounts, held folder locks) that TearDown runs before the
// base fixture's own clean-up.
class LostReportTest : public TempFolderTest {
public:
    void TearDown() override {
        undoSetUps();
        TempFolderTest::TearDown();
    }

    // Undone after each row, also when the row failed.
    void undoSetUps() {
        // Runs newest first: in the row with two full disks, "data" is unmounted before "full".
        while (!undo_.empty()) {
            undo_.back()();
            undo_.pop_back();
        }
    }

    // path("") gives root_ followed by "/", which stands for the temp folder itself.
    std::string path(const std::string& name) const { return root_ + "/" + name; }
    bool privateFolder(const std::string& name) const {
        // mkdir fails, and this returns false, when the folder already exists or its parent is
        // missing.
        return mkdir(path(name).c_str(), 0700) == 0;
    }
    std::string dataReport() const { return path("data/crasher/report.txt"); }
    std::string text(const std::string& file) const {
        // Reports use CRLF lines, so carriage returns are stripped; a missing file gives empty
        // text, so counting in it yields 0 instead of throwing.
        return RunCommand("tr -d '\\r' < '" + file + "' 2>/dev/null");
    }

    // A tmpfs mounted on the folder and filled up; false when the system refuses the mount.
    // A file of earlier reports can be put there first.
    bool fullFileSystemAt(const std::string& name, const std::string& earlierReports = "") {
        const std::string folder = path(name);
        std::filesystem::create_directories(folder);
        // Mounting needs privilege; a refusal returns false and the row is skipped with the errno.
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k,mode=0700") != 0) {
            return false;
        }
        // A detached unmount does not wait for files the child may still hold open.
        undo_.push_back([folder] { umount2(folder.c_str(), MNT_DETACH); });
        if (!earlierReports.empty()) {
            // The earlier reports are written before the filler, so they take space that is no
            // longer free afterwards.
            std::ofstream(folder + "/report.txt") << earlierReports;
            chmod((folder + "/report.txt").c_str(), 0600);
        }
        const int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        // Blocks, then single bytes: not even a short report may fit in what blocks leave.
        const std::string block(4096, 'f');
        // Writes 4096-byte blocks until a write fails or writes nothing, then single bytes until
        // not even one more fits.
        while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
        }
        while (fd >= 0 && write(fd, "f", 1) > 0) {
        }
        close(fd);
        return true;
    }

    // The folder's lock, held by this process (another owner than the crasher) until undone.
    bool folderLockedByAnother() {
        // flock on the temp folder belongs to this open descriptor, so the crasher's own lock on
        // that folder cannot be taken until the undo closes it.
        const int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || flock(fd, LOCK_EX) != 0) {
            return false;
        }
        undo_.push_back([fd] { close(fd); });
        return true;
    }

private:
    std::vector<std::function<void()>> undo_;
};

std::vector<std::string> namesIn(const std::string& folder, const std::regex& pattern) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overload makes a missing folder give an empty list instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        // Only the file name has to match the whole pattern, but full paths are returned.
        if (std::regex_match(entry.path().filename().string(), pattern)) {
            names.push_back(entry.path().string());
        }
    }
    return names;
}

bool isOwnPrivate(const std::string& file) {
    struct stat info {};
    // lstat does not follow a link, so a symlink fails S_ISREG; the mode check includes setuid,
    // setgid and sticky bits, which must all be clear.
    return lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 07777) == 0600;
}

// What the first place held before the failure: a whole earlier report that fills its page
// of memory, since a file on a full tmpfs may still grow into the rest of its last page.
const std::string earlierReports = [] {
    const std::string head = "date/time         : 2026-01-01, 10:00:00, 0ms\r\n"
                             "exception number  : 1\r\n"
                             "notes             : ";
    const std::string end = "\r\n\r\n";
    // The 'n' padding is 4096 minus head and end, so the whole string is exactly 4096 bytes.
    return head + std::string(4096 - head.size() - end.size(), 'n') + end;
}();

// One case run by the parameterized test: the crasher's fault, its environment, set-up, how the
// fault arrives and what must hold afterwards.
struct Row {
    const char* what;
    std::string failure; // the crasher's row
    // Environment of the crasher; a value that starts with "./" lies in the row's folder.
    std::vector<std::string> settings;
    std::function<bool(LostReportTest&)> prepare; // false: the system refuses, row skipped
    bool faultFromOutside; // the test plants what it needs, then sends SIGSEGV
    // Gets the child's pid and the text of the errors file the crasher was pointed at.
    std::function<void(LostReportTest&, pid_t child, const std::string& errors)> check;
};

// The row's name, not its bytes, in the test's listed name.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.what;
}

// The report in the data folder, and nothing (no empty file either) where it should have gone.
void expectInDataFolder(LostReportTest& test, const std::string& firstPlace,
                        const std::string& errors) {
    const std::string data = test.dataReport();
    // Exactly one report in the data folder, owned by the test's user with mode 0600, nothing at
    // the first place, and the errors file names the data report's path.
    EXPECT_EQ(countOf(test.text(data), "exception number"), 1) << errors;
    EXPECT_TRUE(isOwnPrivate(data));
    EXPECT_FALSE(std::filesystem::exists(firstPlace)) << "left behind";
    EXPECT_NE(errors.find("it was written to " + data), std::string::npos) << errors;
}

// The report in the runtime folder, where the data folder did not take it.
void expectInRuntimeFolder(LostReportTest& test, const std::string& errors) {
    // The runtime report path, given XDG_RUNTIME_DIR=./run.
    const std::string runtime = test.path("run/crasher/report.txt");
    EXPECT_EQ(countOf(test.text(runtime), "exception number"), 1) << errors;
    EXPECT_TRUE(isOwnPrivate(runtime));
    EXPECT_FALSE(std::filesystem::exists(test.dataReport()));
    EXPECT_NE(errors.find("it was written to " + runtime), std::string::npos) << errors;
    // The message names root/report.txt, the place the crasher was given, and the runtime report.
    EXPECT_NE(errors.find("qelExcept: The bug report could not be saved to " +
                          test.path("report.txt") + "; it was saved to " + runtime),
              std::string::npos)
        << errors;
}

std::vector<Row> lostReportRows() {
    std::vector<Row> rows = {
        {"folder kept locked by another",
         "segv-main",
         {},
         [](LostReportTest& t) { return t.folderLockedByAnother(); },
         false,
         [](LostReportTest& t, pid_t, const std::string& errors) {
             // The name has no "full", so the first place is root/report.txt.
             expectInDataFolder(t, t.path("report.txt"), errors);
         }},
        {"every counted name planted by another user",
         "wait",
         {},
         [](LostReportTest& t) { return chmod(t.path("").c_str(), 01777) == 0; },
         true,
         [](LostReportTest& t, pid_t child, const std::string& errors) {
             // Made names are report-<pid>- followed by ten letters or digits; the planted
             // report-<pid>-1 to -100 have at most three digits there, so they never match.
             const std::regex made("report-" + std::to_string(child) + "-[A-Za-z0-9]{10}\\.txt");
             const std::vector<std::string> names = namesIn(t.path(""), made);
             ASSERT_EQ(names.size(), 1u) << errors;
             EXPECT_TRUE(isOwnPrivate(names[0]));
             EXPECT_EQ(countOf(t.text(names[0]), "exception number"), 1);
             EXPECT_NE(errors.find(names[0]), std::string::npos) << errors;
             // The planted report.txt still holds its planted text.
             EXPECT_EQ(t.text(t.path("report.txt")), "planted");
         }},
        {"program folder on a full disk",
         "segv-main",
         {},
         [](LostReportTest& t) { return t.fullFileSystemAt("full"); },
         false,
         [](LostReportTest& t, pid_t, const std::string& errors) {
             expectInDataFolder(t, t.path("full/report.txt"), errors);
         }},
        {"earlier reports on a full disk",
         "segv-main",
         {},
         [](LostReportTest& t) { return t.fullFileSystemAt("full", earlierReports); },
         false,
         [](LostReportTest& t, pid_t, const std::string& errors) {
             // The data folder takes the report, and the old file is cut back to the 4096 bytes of
             // earlierReports.
             EXPECT_EQ(countOf(t.text(t.dataReport()), "exception number"), 1) << errors;
             // A part-written report is cut off again.
             EXPECT_EQ(std::filesystem::file_size(t.path("full/report.txt")),
                       earlierReports.size());
         }},
        {"program folder and data folder on full disks",
         "segv-main",
         {"XDG_RUNTIME_DIR="},
         [](LostReportTest& t) { return t.fullFileSystemAt("full") && t.fullFileSystemAt("data"); },
         false,
         [](LostReportTest& t, pid_t, const std::string& errors) {
             // Neither place holds a report; only the failure message is left.
             EXPECT_NE(errors.find("The bug report could not be saved"), std::string::npos)
                 << errors;
             EXPECT_FALSE(std::filesystem::exists(t.path("full/report.txt")));
             EXPECT_FALSE(std::filesystem::exists(t.dataReport()));
         }},
        {"data folder a link",
         "segv-main",
         {"XDG_RUNTIME_DIR=./run"},
         [](LostReportTest& t) {
             // The lock drives the report away from the first place, and data/crasher is a link
             // into "elsewhere", so it must reach the runtime folder without writing through the
             // link.
             return t.folderLockedByAnother() && t.privateFolder("run") &&
                    t.privateFolder("data") && t.privateFolder("elsewhere") &&
                    symlink(t.path("elsewhere").c_str(), t.path("data/crasher").c_str()) == 0;
         },
         false,
         [](LostReportTest& t, pid_t, const std::string& errors) {
             expectInRuntimeFolder(t, errors);
             EXPECT_TRUE(std::filesystem::is_empty(t.path("elsewhere")));
         }},
        {"a report in its own place leaves no folders behind",
         "segv-main",
         {"XDG_RUNTIME_DIR=./run"},
         [](LostReportTest& t) { return t.privateFolder("run"); },
         false,
         [](LostReportTest& t, pid_t, const std::string& errors) {
             // With no lock the report stays at root/report.txt, no data folder is made and "run"
             // stays empty.
             EXPECT_EQ(countOf(t.text(t.path("report.txt")), "exception number"), 1) << errors;
             EXPECT_FALSE(std::filesystem::exists(t.path("data"))) << errors;
             EXPECT_TRUE(std::filesystem::is_empty(t.path("run"))) << errors;
         }},
    };
    // One row per step, each setting CRASHER_FAULT_AFTER to that step's name; the report must
    // still reach root/report.txt.
    for (const char* step : {"fault hooks", "alternate stacks", "trace listener", "start-up"}) {
        rows.push_back({step,
                        "segv-main",
                        {std::string("CRASHER_FAULT_AFTER=") + step},
                        [](LostReportTest&) { return true; },
                        false,
                        [](LostReportTest& t, pid_t, const std::string& errors) {
                            EXPECT_EQ(countOf(t.text(t.path("report.txt")), "exception number"), 1)
                                << errors;
                        }});
    }
    return rows;
}

} // namespace

class LostReportRowTest : public LostReportTest, public ::testing::WithParamInterface<Row> {};

TEST_P(LostReportRowTest, ReportIsNeverLostOrStuck) {
    const Row& row = GetParam();
    // errno is the one left by the set-up call that failed.
    if (!row.prepare(*this)) {
        GTEST_SKIP() << "the system refused: " << std::strerror(errno);
    }
    // Picks the first place by name: "program folder on a full disk" gives full/report.txt,
    // "folder kept locked by another" gives report.txt.
    const bool folderFull = std::string(row.what).find("full") != std::string::npos;
    const std::string reportFile = path(folderFull ? "full/report.txt" : "report.txt");
    std::vector<std::string> environment = row.settings;
    for (std::string& setting : environment) {
        // For "XDG_RUNTIME_DIR=./run" the value starts at 16, "./" matches and the value becomes
        // path("run"); for "XDG_RUNTIME_DIR=" the value starts at the end, nothing matches and it
        // stays unchanged.
        const std::size_t value = setting.find('=') + 1;
        if (setting.compare(value, 2, "./") == 0) {
            setting = setting.substr(0, value) + path(setting.substr(value + 2));
        }
    }
    // These two are added after the row's settings.
    environment.push_back("XDG_DATA_HOME=" + path("data"));
    environment.push_back("CRASHER_ERRORS=" + path("errors.txt"));
    const pid_t child = startCrasher({row.failure, reportFile}, environment);
    if (row.faultFromOutside) {
        // The test needs the "ready" line from <report>.seen before it plants any names.
        ASSERT_FALSE(linesOnceShowing(reportFile + ".seen", "ready").empty());
        const std::string pid = std::to_string(child);
        // Plants report.txt, report-<pid>.txt and report-<pid>-1 to -100, 102 names in all, each
        // 0666 and owned by noUser.
        std::vector<std::string> planted = {"report.txt", "report-" + pid + ".txt"};
        for (int i = 1; i <= 100; ++i) {
            planted.push_back("report-" + pid + "-" + std::to_string(i) + ".txt");
        }
        bool given = true;
        for (const std::string& name : planted) {
            std::ofstream(path(name)) << "planted\n";
            // After the first failure, the chmod and chown are no longer tried, but every file is
            // still written.
            given = given && chmod(path(name).c_str(), 0666) == 0 &&
                    chown(path(name).c_str(), noUser, noUser) == 0;
        }
        if (!given) {
            // The child is killed and reaped before skipping, so it does not outlive the test.
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            GTEST_SKIP() << "cannot give files to another user";
        }
        kill(child, SIGSEGV);
    }
    const int status = statusWithin(child, endBound);
    // Every row expects the crasher to exit with status 1 after saving or failing.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    // Checked before the file systems go.
    row.check(*this, child, text(path("errors.txt")));
}

INSTANTIATE_TEST_SUITE_P(Rows, LostReportRowTest, ::testing::ValuesIn(lostReportRows()),
                         [](const auto& info) {
                             std::string name = info.param.what;
                             for (char& c : name) {
                                 // Every character that is not a letter or digit becomes "_", so
                                 // "start-up" gives "start_up".
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

TEST_F(LostReportTest, DataFolderOfAnotherUserIsPassedBy) {
    ASSERT_TRUE(folderLockedByAnother());
    ASSERT_TRUE(privateFolder("run") && privateFolder("data") && privateFolder("data/crasher"));
    // chmod comes before chown, while the test's user still owns the folder.
    chmod(path("data/crasher").c_str(), 0777);
    if (chown(path("data/crasher").c_str(), noUser, noUser) != 0) {
        GTEST_SKIP() << "cannot give a folder to another user: " << std::strerror(errno);
    }
    const pid_t child =
        startCrasher({"segv-main", path("report.txt")},
                     {"XDG_DATA_HOME=" + path("data"), "XDG_RUNTIME_DIR=" + path("run"),
                      "CRASHER_ERRORS=" + path("errors.txt")});
    const int status = statusWithin(child, endBound);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    expectInRuntimeFolder(*this, text(path("errors.txt")));
    // The other user's folder is left empty, and the report goes to the runtime folder.
    EXPECT_TRUE(std::filesystem::is_empty(path("data/crasher")));
}

TEST_F(LostReportTest, FailingReporterSavesItsReportInTheNextPlace) {
    if (!fullFileSystemAt("full")) {
        GTEST_SKIP() << "the system refused the mount: " << std::strerror(errno);
    }
    const pid_t child =
        startCrasher({"segv-thread", path("full/report.txt")},
                     {"CRASHER_SHOW=0", "CRASHER_BOX=fail", "XDG_DATA_HOME=" + path("data"),
                      "CRASHER_ERRORS=" + path("errors.txt")});
    const int status = statusWithin(child, endBound);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
    const std::string errors = text(path("errors.txt"));
    EXPECT_EQ(countOf(text(dataReport()), "exception number"), 1) << errors;
    EXPECT_TRUE(isOwnPrivate(dataReport()));
    // No file is left at the full first place.
    EXPECT_FALSE(std::filesystem::exists(path("full/report.txt"))) << "left behind";
    EXPECT_NE(errors.find("its report was saved to " + path("data/crasher/")), std::string::npos)
        << errors;
}
