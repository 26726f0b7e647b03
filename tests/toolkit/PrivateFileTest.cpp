/*
 * Checks that the private-file functions write only to a file this user created with mode 0600 and
 * never to anything else found under the requested name. Each test gets a fresh folder under /tmp
 * and an open descriptor to it, which the *At calls use as their base. openAndWrite asks
 * OpenPrivateFileAt for "bugreport.txt" and appends one line to whatever file it returns. The
 * tests then read the name it used and the contents left behind. Other tests plant decoy names
 * ahead of time, fork a child to use up the names a predictable rule would give, and check which
 * folders OpenOwnPrivateFolder accepts.
 */
#include "crashreport/toolkit/files/PrivateFile.h"

#include "fdio/FdTransfer.h"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <pwd.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Owner given with chown to make a file or folder belong to someone else; without the right to do
// that, the tests that need it are skipped.
constexpr uid_t noUser = 65534;

class PrivateFileTest : public ::testing::Test {
public:
    void SetUp() override {
        char pattern[] = "/tmp/privatefileXXXXXX";
        // mkdtemp fills in the XXXXXX in place and creates the folder with mode 0700.
        root_ = mkdtemp(pattern);
        folder_ = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    void TearDown() override {
        close(folder_);
        // remove_all deletes links themselves, not what they point at, and so clears every planted
        // object.
        std::filesystem::remove_all(root_);
    }
    std::string path(const std::string& name) const { return root_ + "/" + name; }
    void plant(const std::string& name, mode_t mode, const std::string& content = "planted\n") {
        // The unnamed stream closes at the end of the statement, so chmod then sets the exact mode
        // whatever the umask gave at creation.
        std::ofstream(path(name)) << content;
        chmod(path(name).c_str(), mode);
    }
    std::string contentOf(const std::string& name) const {
        std::ifstream file(path(name));
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // Opens "bugreport.txt" and writes a line at its end: the name used.
    std::string openAndWrite() {
        // OpenPrivateFileAt puts the name it actually used here; it may differ from the requested
        // one.
        char used[PATH_MAX];
        const int fd = OpenPrivateFileAt(folder_, "bugreport.txt", used, sizeof used);
        EXPECT_GE(fd, 0);
        if (fd < 0) {
            return {};
        }
        EXPECT_TRUE(IsOwnPrivateFile(fd));
        // Zero-initialised, so the write offset is 0 if fstat fails.
        struct stat status {};
        fstat(fd, &status);
        // Writing at the file's current size appends, so a second call on the same file adds a
        // second line.
        EXPECT_TRUE(WriteAllAt(fd, "report\n", 7, status.st_size));
        close(fd);
        return used;
    }

protected:
    std::string root_;
    int folder_ = -1;
};

// A name made in place of "bugreport.txt": "bugreport-<pid>-" and ten random letters.
bool isFreshName(const std::string& name) {
    // Built once per process; the pid is part of every fresh name.
    static const std::regex pattern("bugreport-" + std::to_string(getpid()) +
                                    "-[A-Za-z0-9]{10}\\.txt");
    return std::regex_match(name, pattern);
}

TEST_F(PrivateFileTest, OwnPrivateFileIsAppendedToAndANewOneIsMadePrivate) {
    // The first call creates the file, and the second finds it as this user's own private file and
    // appends to it.
    EXPECT_EQ(openAndWrite(), "bugreport.txt");
    struct stat status {};
    stat(path("bugreport.txt").c_str(), &status);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(openAndWrite(), "bugreport.txt");
    EXPECT_EQ(contentOf("bugreport.txt"), "report\nreport\n");
}

TEST_F(PrivateFileTest, AnythingElseUnderTheNameStaysUntouched) {
    const struct Row {
        const char* what;
        void (*make)(PrivateFileTest&);
    } rows[] = {
        {"own file others may read", [](PrivateFileTest& t) { t.plant("bugreport.txt", 0644); }},
        {"own file others may write", [](PrivateFileTest& t) { t.plant("bugreport.txt", 0602); }},
        {"symbolic link to a private file",
         [](PrivateFileTest& t) {
             t.plant("target.txt", 0600);
             symlink(t.path("target.txt").c_str(), t.path("bugreport.txt").c_str());
         }},
        {"hard link of another private file",
         [](PrivateFileTest& t) {
             t.plant("target.txt", 0600);
             link(t.path("target.txt").c_str(), t.path("bugreport.txt").c_str());
         }},
        {"fifo", [](PrivateFileTest& t) { mkfifo(t.path("bugreport.txt").c_str(), 0600); }},
        {"folder", [](PrivateFileTest& t) { mkdir(t.path("bugreport.txt").c_str(), 0700); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts from an empty folder, and the old descriptor still refers to the deleted
        // folder, so it is reopened before planting.
        std::filesystem::remove_all(root_);
        std::filesystem::create_directory(root_);
        close(folder_);
        folder_ = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        row.make(*this);
        const std::string fresh = openAndWrite();
        EXPECT_TRUE(isFreshName(fresh)) << fresh;
        EXPECT_EQ(contentOf(fresh), "report\n");
        // Only a planted regular file (both kinds of own file and the hard link) has content to
        // check; the link, fifo and folder are skipped.
        if (std::filesystem::is_regular_file(path("bugreport.txt"))) {
            EXPECT_EQ(contentOf("bugreport.txt"), "planted\n");
        }
        // Every report gets a new file then, never one made before.
        const std::string next = openAndWrite();
        EXPECT_TRUE(isFreshName(next)) << next;
        EXPECT_NE(next, fresh);
    }
}

// Names planted ahead under every name a counter would give do not use the names up.
TEST_F(PrivateFileTest, PlantedNamesNeverRunOut) {
    // Plants the plain name, the pid-only name and counter names 1 to 100, all readable by others,
    // so none of them may be used.
    plant("bugreport.txt", 0644);
    plant("bugreport-" + std::to_string(getpid()) + ".txt", 0644);
    for (int i = 1; i <= 100; ++i) {
        plant("bugreport-" + std::to_string(getpid()) + "-" + std::to_string(i) + ".txt", 0644);
    }
    const std::string fresh = openAndWrite();
    EXPECT_TRUE(isFreshName(fresh)) << fresh;
    EXPECT_EQ(contentOf(fresh), "report\n");
}

// Whatever rule makes the names, someone who can work it out plants every name it gives: a
// child forked now makes the names this process would try next, unless they are random.
TEST_F(PrivateFileTest, ForeseenNamesPlantedAheadDoNotUseTheNamesUp) {
    const std::string scratch = path("scratch");
    // The child creates its files in a separate subfolder, so nothing it creates takes a name in
    // the folder that the parent uses.
    ASSERT_EQ(mkdir(scratch.c_str(), 0700), 0);
    const pid_t child = fork();
    // The child starts from a copy of the parent's state, so any name rule that depends only on
    // that state gives it the same names the parent would try next.
    if (child == 0) {
        const int folder = open(scratch.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        char used[PATH_MAX];
        for (int i = 0; i < 2000; ++i) {
            const int fd =
                CreateUniquePrivateFileAt(folder, "bugreport-", ".txt", used, sizeof used);
            if (fd < 0) {
                // _exit leaves the child without running the rest of the test program or its exit
                // handlers.
                _exit(1);
            }
            close(fd);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Every one of the child's 2000 creations must have succeeded, so 2000 names exist to be
    // planted.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const auto& entry : std::filesystem::directory_iterator(scratch)) {
        // Each name the child made is planted in the parent's folder as a readable file, which the
        // parent must not take.
        plant(entry.path().filename().string(), 0644);
    }
    char used[PATH_MAX];
    const int fd = CreateUniquePrivateFileAt(folder_, "bugreport-", ".txt", used, sizeof used);
    EXPECT_GE(fd, 0) << "every name tried was planted";
    close(fd);
}

TEST_F(PrivateFileTest, OnlyTheUsersPrivateFolderIsTaken) {
    const struct Row {
        const char* what;
        void (*make)(PrivateFileTest&);
        bool taken;
    } rows[] = {
        {"missing, with a missing parent", [](PrivateFileTest&) {}, true},
        {"own private folder",
         [](PrivateFileTest& t) {
             mkdir(t.path("parent").c_str(), 0700);
             mkdir(t.path("parent/f").c_str(), 0700);
         },
         true},
        {"own folder others may enter",
         [](PrivateFileTest& t) {
             mkdir(t.path("parent").c_str(), 0700);
             mkdir(t.path("parent/f").c_str(), 0700);
             chmod(t.path("parent/f").c_str(), 0755);
         },
         false},
        {"link to an own private folder",
         [](PrivateFileTest& t) {
             mkdir(t.path("parent").c_str(), 0700);
             mkdir(t.path("elsewhere").c_str(), 0700);
             symlink(t.path("elsewhere").c_str(), t.path("parent/f").c_str());
         },
         false},
        {"a file",
         [](PrivateFileTest& t) {
             mkdir(t.path("parent").c_str(), 0700);
             t.plant("parent/f", 0600);
         },
         false},
    };
    // Only "parent" and "elsewhere" are cleared between rows; the fixture's folder stays.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove_all(path("parent"));
        std::filesystem::remove_all(path("elsewhere"));
        row.make(*this);
        // The trailing slash would follow a link at the end.
        const std::string folder = path("parent/f/");
        const int fd = OpenOwnPrivateFolder(folder.c_str());
        EXPECT_EQ(fd >= 0, row.taken);
        EXPECT_EQ(IsOwnPrivateFolder(folder.c_str()), row.taken);
        close(fd);
        if (row.taken) {
            struct stat status {};
            // lstat so that a link at parent/f is examined itself and not its target.
            ASSERT_EQ(lstat(path("parent/f").c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, 0700u);
        }
    }
}

TEST_F(PrivateFileTest, FolderOfAnotherUserIsRefused) {
    mkdir(path("f").c_str(), 0700);
    // Made open to everyone before it changes owner, so only the owner can be the reason for the
    // refusal.
    chmod(path("f").c_str(), 0777);
    if (chown(path("f").c_str(), noUser, noUser) != 0) {
        GTEST_SKIP() << "cannot give a folder to another user";
    }
    EXPECT_LT(OpenOwnPrivateFolder(path("f").c_str()), 0);
    EXPECT_FALSE(IsOwnPrivateFolder(path("f").c_str()));
}

// Even a file open to everyone for writing is not written to when another user owns it; a fresh
// name is used instead.
TEST_F(PrivateFileTest, FileOfAnotherUserStaysUntouched) {
    plant("bugreport.txt", 0666);
    if (chown(path("bugreport.txt").c_str(), noUser, noUser) != 0) {
        GTEST_SKIP() << "cannot give a file to another user";
    }
    const std::string fresh = openAndWrite();
    EXPECT_TRUE(isFreshName(fresh)) << fresh;
    EXPECT_EQ(contentOf("bugreport.txt"), "planted\n");
    EXPECT_FALSE(IsOwnPrivatePath(path("bugreport.txt").c_str()));
    // The fresh file passes IsOwnPrivatePath, so the check tells the two files apart.
    EXPECT_TRUE(IsOwnPrivatePath(path(fresh).c_str()));
}

} // namespace
