#include "EditorFixture.h"
#include "LoopbackListener.h"
#include "PythonScript.h"
#include "X11TestTools.h"
#include "app/InstanceChannel.h"
#include "engine/ProjectFile.h"
#include "engine/SettingsFile.h"
#include "engine/VlProj.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string joined(const std::vector<std::uint8_t>& bytes) {
    return joinHandOffPayload(bytes).toStdString();
}

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(HandOffPayload, ArgumentsEachEndInANulThenOneMore) {
    EXPECT_EQ(buildHandOffPayload({}), std::vector<std::uint8_t>{0});
    EXPECT_EQ(buildHandOffPayload({"a", "", "b.vlp"}), bytesOf(std::string("a\0b.vlp\0\0", 9)))
        << "an empty argument would end the list early";
}

TEST(HandOffPayload, WalkStaysInsideThePayload) {
    const std::pair<std::string, std::string> cases[] = {
        {std::string("\0", 1), ""},
        {std::string("my\0project.vlp\0\0", 16), "my project.vlp"},
        {std::string("  a \0\0", 6), "a"},
        {std::string("abc", 3), "abc"},            // no terminator at all
        {std::string("a\0b", 3), "a b"},           // the last text runs to the end
        {std::string("a\0\0hidden\0\0", 11), "a"}, // the list ends at the empty text
        {"", ""},
    };
    for (const auto& [payload, expected] : cases) {
        EXPECT_EQ(joined(bytesOf(payload)), expected) << payload.size();
    }
}

// A web service on loopback that takes every connection and never answers: the editor's
// start-up update check and statistics post hang on it until their time-outs.
class SilentService {
public:
    SilentService() : listener_(listenOnLoopback(16, SOCK_CLOEXEC | SOCK_NONBLOCK)) {}
    ~SilentService() {
        for (const int fd : accepted_) {
            ::close(fd);
        }
        ::close(listener_.fd);
    }
    SilentService(const SilentService&) = delete;
    SilentService& operator=(const SilentService&) = delete;

    int port() const { return listener_.port; }

    std::size_t connections() {
        for (int fd; (fd = ::accept4(listener_.fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            accepted_.push_back(fd);
        }
        return accepted_.size();
    }

private:
    LoopbackListener listener_;
    std::vector<int> accepted_;
};

// The built editor runs from a folder of its own, which is then its program folder.
class HandOffTest : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        program = folder.path() + "/tamberly";
        std::error_code error;
        std::filesystem::create_hard_link(TAMBERLY_EXE, program.toStdString(), error);
        if (error) {
            ASSERT_TRUE(QFile::copy(TAMBERLY_EXE, program));
        }
    }

    void TearDown() override {
        for (auto& process : processes) {
            process->kill();
            process->waitForFinished(5000);
        }
        channel.reset();
        EditorFixture::TearDown();
    }

    QProcess&
    startCopy(const QStringList& arguments,
              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        processes.push_back(std::make_unique<QProcess>());
        QProcess& process = *processes.back();
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(folder.path());
        process.setProgram(program);
        process.setArguments(arguments);
        process.start();
        EXPECT_TRUE(process.waitForStarted());
        return process;
    }

    // This test process is the running editor.
    void ownTheChannel() {
        startEditor();
        ASSERT_EQ(InstanceChannel::claim({}, channel), InstanceChannel::Outcome::Owner);
        channel->listen([this](std::uint32_t id, std::span<const std::uint8_t> payload) {
            return window->WMCopyData(id, payload);
        });
    }

    bool finishes(QProcess& process, int ms = 30000) {
        return pumpUntil([&] { return process.state() == QProcess::NotRunning; }, ms);
    }

    // `editor` became the running editor: it keeps running and takes the next start's hand-off.
    void expectRunningEditor(QProcess& editor) {
        EXPECT_FALSE(finishes(editor, 2000)) << "starts as the running editor";
        QProcess& next = startCopy({});
        ASSERT_TRUE(finishes(next));
        EXPECT_EQ(next.exitCode(), 0) << "handed over";
        EXPECT_EQ(editor.state(), QProcess::Running);
    }

    QString program;
    std::unique_ptr<InstanceChannel> channel;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(HandOffTest, SecondStartHandsItsCommandLineOverAndEnds) {
    ownTheChannel();
    const QString project = folder.path() + "/my project.vlp";
    ASSERT_TRUE(saveProject(*vars().doc.project, project.toStdString()));
    struct Row {
        QStringList arguments;
        bool opened; // on the running editor's next tick
        QString path;
        std::string status;
    };
    const Row rows[] = {
        {{}, false, "", ""},
        {project.split(' '), true, project, "Project loaded."},
        {{"my", "project.vlp"},
         true,
         project,
         "Project loaded."}, // relative to the second start's folder
        {{"missing", "file.vlp"}, false, "missing file.vlp", "Error. File does not exists!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join('|').toStdString());
        vars().doc.project->fileName.clear();
        QProcess& second = startCopy(row.arguments);
        ASSERT_TRUE(finishes(second));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_EQ(vars().doc.project->fileName == project.toStdString(), row.opened);
        EXPECT_EQ(shellState().commandLinePath, row.path);
        EXPECT_EQ(vars().services.statusLine.look().text, row.status);
        EXPECT_FALSE(shellState().handOffRefused);
    }
}

TEST_F(HandOffTest, ClosingEditorIgnoresThenRefusesAndIsNotKilledByAStranger) {
    ownTheChannel();
    shellState().shutdownInProgress = true;
    QProcess& during = startCopy({"missing.vlp"});
    ASSERT_TRUE(finishes(during));
    EXPECT_EQ(during.exitCode(), 0) << "accepted";
    EXPECT_TRUE(vars().services.statusLine.look().text.empty()) << "and ignored";

    shellState().mainWindowClosed = true;
    QProcess& after = startCopy({});
    EXPECT_TRUE(pumpUntil([] { return shellState().handOffRefused; }, 20000));
    // This test program is no copy of the editor, so the new copy starts beside it.
    EXPECT_FALSE(finishes(after, 1500));
}

TEST_F(HandOffTest, MalformedFramesFromARawClient) {
    ownTheChannel();
    const QString socket = instanceSocketPath();
    QProcess client;
    client.start(qEnvironmentVariable("TAMBERLY_PYTHON", "/usr/bin/python3"),
                 {QStringLiteral(TAMBERLY_TEST_SCRIPTS "/handoff_client.py"), socket, "oversized",
                  "truncated", "wrongid", "noterminator"});
    ASSERT_TRUE(pumpUntil([&] { return client.state() == QProcess::NotRunning; }, 30000));
    ASSERT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    const QJsonObject answers = QJsonDocument::fromJson(client.readAllStandardOutput()).object();
    EXPECT_EQ(answers["oversized"].toString(), "closed");
    EXPECT_EQ(answers["truncated"].toString(), "closed") << "the read times out";
    EXPECT_EQ(answers["wrongid"].toInt(-1), 0);
    EXPECT_EQ(answers["noterminator"].toInt(-1), 1);
    EXPECT_EQ(shellState().commandLinePath, "abc");
    EXPECT_EQ(vars().services.statusLine.look().text, "Error. File does not exists!");
}

// Two copies starting at the same moment: the second claims only once the first is done.
TEST_F(HandOffTest, ClaimWaitsForACopyThatIsClaimingAtTheSameMoment) {
    const QByteArray lockPath = QFile::encodeName(instanceClaimLockPath());
    const int other = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    static constexpr int claimingMs = 300;
    std::jthread otherCopy([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(claimingMs));
        ::close(other);
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(InstanceChannel::claim({}, channel), InstanceChannel::Outcome::Owner);
    EXPECT_GE(clock.elapsed(), claimingMs - 10);
}

// Without a runtime folder the socket's folder in the shared temporary folder must be the
// user's own, 0700 and no link: one that another user made first (to hold the lock or swap the
// socket) is refused with a message, and the editor starts on its own.
struct InstanceFolderRow {
    const char* what;
    std::function<bool(const std::string& instance, const std::string& elsewhere)> plant;
    bool refused;
};

class InstanceFolderTest : public HandOffTest,
                           public ::testing::WithParamInterface<InstanceFolderRow> {};

TEST_P(InstanceFolderTest, InstanceFolderNotTheUsersOwnIsRefused) {
    const std::string temp = folder.path().toStdString() + "/tmp";
    ASSERT_EQ(::mkdir(temp.c_str(), 01777), 0);
    ::chmod(temp.c_str(), 01777);
    const std::string instance = temp + "/tamberly-" + std::to_string(::getuid());
    const std::string elsewhere = folder.path().toStdString() + "/elsewhere";
    if (!GetParam().plant(instance, elsewhere)) {
        GTEST_SKIP() << "the system refused to plant it: " << std::strerror(errno);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(temp));
    QProcess& editor = startCopy({}, environment);
    const auto socketMade = [&] {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(instance, error)) {
            if (entry.path().extension() == ".sock") {
                return true;
            }
        }
        return false;
    };
    std::string errors;
    pumpUntil(
        [&] {
            errors += editor.readAllStandardError().toStdString();
            return errors.find("is not a private folder") != std::string::npos || socketMade();
        },
        20000);
    EXPECT_EQ(errors.find(instance + " is not a private folder of this user") != std::string::npos,
              GetParam().refused)
        << errors;
    EXPECT_FALSE(finishes(editor, 1000)) << "the editor runs";
    editor.kill();
    finishes(editor);
    struct stat info {};
    if (GetParam().refused) {
        const bool link = std::filesystem::is_symlink(instance);
        EXPECT_TRUE(std::filesystem::is_empty(link ? elsewhere : instance)) << "nothing made";
    } else {
        EXPECT_TRUE(socketMade());
        ASSERT_EQ(::lstat(instance.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0700u);
    }
    std::filesystem::remove_all(instance);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, InstanceFolderTest,
    ::testing::Values(InstanceFolderRow{"none_yet", [](const auto&, const auto&) { return true; },
                                        false},
                      InstanceFolderRow{"another_users_folder",
                                        [](const auto& instance, const auto&) {
                                            return ::mkdir(instance.c_str(), 0700) == 0 &&
                                                   ::chown(instance.c_str(), 65534, 65534) == 0;
                                        },
                                        true},
                      InstanceFolderRow{"link_to_an_own_folder",
                                        [](const auto& instance, const auto& elsewhere) {
                                            return ::mkdir(elsewhere.c_str(), 0700) == 0 &&
                                                   ::symlink(elsewhere.c_str(), instance.c_str()) ==
                                                       0;
                                        },
                                        true},
                      InstanceFolderRow{"own_folder_others_may_enter",
                                        [](const auto& instance, const auto&) {
                                            return ::mkdir(instance.c_str(), 0700) == 0 &&
                                                   ::chmod(instance.c_str(), 0777) == 0;
                                        },
                                        true}),
    [](const auto& info) { return std::string(info.param.what); });

// The runtime folder holds the socket only as the user's private folder: the owner of another
// user's could hold the claim lock, and every start would wait on her.
TEST(InstanceSocket, RuntimeFolderIsUsedOnlyWhenPrivate) {
    QTemporaryDir root;
    const std::string base = root.path().toStdString();
    const std::string run = base + "/run";
    ASSERT_EQ(::mkdir((base + "/tmp").c_str(), 0700), 0);
    const ScopedEnv temp("TMPDIR", (base + "/tmp").c_str());
    const ScopedEnv runtime("XDG_RUNTIME_DIR", run.c_str());
    const struct Case {
        const char* what;
        std::function<bool()> make;
        bool used;
    } cases[] = {
        {"own private", [&] { return ::mkdir(run.c_str(), 0700) == 0; }, true},
        {"own, others may enter",
         [&] { return ::mkdir(run.c_str(), 0700) == 0 && ::chmod(run.c_str(), 0777) == 0; }, false},
        {"link to an own private folder",
         [&] {
             return ::mkdir((base + "/elsewhere").c_str(), 0700) == 0 &&
                    ::symlink((base + "/elsewhere").c_str(), run.c_str()) == 0;
         },
         false},
        {"another user's",
         [&] {
             return ::mkdir(run.c_str(), 0700) == 0 && ::chmod(run.c_str(), 0777) == 0 &&
                    ::chown(run.c_str(), 65534, 65534) == 0;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(run);
        std::filesystem::remove_all(base + "/elsewhere");
        if (!c.make()) {
            GTEST_SKIP() << c.what << ": the system refused (needs another user)";
        }
        const std::string socket = instanceSocketPath().toStdString();
        EXPECT_EQ(socket.starts_with(run + "/"), c.used) << socket;
        EXPECT_EQ(socket.starts_with(base + "/tmp/tamberly-"), !c.used) << socket;
    }
}

TEST_F(HandOffTest, StaleSocketOfAKilledEditorIsTakenOver) {
    QProcess& first = startCopy({});
    ASSERT_TRUE(pumpUntil([] { return QFileInfo::exists(instanceSocketPath()); }, 20000));
    first.kill();
    ASSERT_TRUE(finishes(first));
    ASSERT_TRUE(QFileInfo::exists(instanceSocketPath())) << "left behind";

    QProcess& second = startCopy({});
    expectRunningEditor(second);
}

// An editor that does not answer (busy, or stopped) is never killed: the next start waits as
// long as it takes, and after a few seconds asks whether to keep waiting.
TEST_F(HandOffTest, EditorThatDoesNotAnswerIsNeverKilled) {
    QProcess& first = startCopy({});
    ASSERT_TRUE(pumpUntil([] { return QFileInfo::exists(instanceSocketPath()); }, 20000));
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGSTOP), 0);

    QElapsedTimer clock;
    clock.start();
    qint64 askedAfter = -1;
    const auto giveUp = [&](const std::function<bool()>& answered) {
        askedAfter = clock.elapsed();
        return answered();
    };
    EXPECT_EQ(InstanceChannel::claim({"given-up.vlp"}, channel, giveUp),
              InstanceChannel::Outcome::GaveUp);
    EXPECT_GE(askedAfter, handOffPatienceMs - 10);
    EXPECT_FALSE(channel);

    QProcess& second = startCopy({});
    EXPECT_FALSE(finishes(second, handOffPatienceMs + 5000)) << "still waits, the question open";
    EXPECT_EQ(first.state(), QProcess::Running);
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGCONT), 0);
    ASSERT_TRUE(finishes(second));
    EXPECT_EQ(second.exitCode(), 0) << "handed over once the first answered";
    EXPECT_EQ(first.state(), QProcess::Running);
    expectRunningEditor(first);
}

// A copy still waiting in its close refuses the hand-off; the next start then becomes the
// running editor, whether the old copy ended by itself or was killed.
TEST_F(HandOffTest, EditorLingeringInItsCloseGivesWayToTheNextStart) {
    SilentService service;
    ASSERT_NE(service.port(), 0);
    QFile ini(folder.filePath("tamberly.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[web]\nhost=127.0.0.1:%1\n").arg(service.port()).toUtf8());
    ini.close();

    QProcess& first = startCopy({});
    // The update check and the statistics post are both hanging on the service.
    ASSERT_TRUE(pumpUntil([&] { return service.connections() >= 2; }, 30000));
    const QString settings = folder.filePath(settingsFileName);
    ASSERT_FALSE(QFileInfo::exists(settings));
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGTERM), 0);
    // The close saves the settings right before the window counts as closed; the hanging post
    // then keeps it waiting.
    ASSERT_TRUE(pumpUntil([&] { return QFileInfo::exists(settings); }, 20000));
    ASSERT_EQ(first.state(), QProcess::Running);

    QProcess& second = startCopy({});
    ASSERT_TRUE(finishes(first, 15000));
    expectRunningEditor(second);
}

} // namespace
