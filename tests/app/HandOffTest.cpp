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
#include <optional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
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

// A start written from the frame table: it sends one frame and reads the answer itself.
class RawStart {
public:
    explicit RawStart(const std::string& text) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(instanceSocketPath());
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        std::vector<std::uint8_t> frame{0xAC, 0x1D, 0x3F, 0xDE};
        const std::uint32_t size = std::uint32_t(text.size() + 2);
        for (int i = 0; i < 4; ++i) {
            frame.push_back(std::uint8_t(size >> (8 * i)));
        }
        frame.insert(frame.end(), text.begin(), text.end());
        frame.insert(frame.end(), {0, 0});
        EXPECT_EQ(::send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL), ssize_t(frame.size()));
    }
    ~RawStart() { giveUp(); }
    RawStart(const RawStart&) = delete;
    RawStart& operator=(const RawStart&) = delete;

    // The answer once it came, while the editor's events run.
    std::optional<std::int32_t> answer() {
        std::int32_t value = 0;
        if (fd_ >= 0 && ::recv(fd_, &value, sizeof value, MSG_DONTWAIT | MSG_PEEK) == 4) {
            return value;
        }
        return std::nullopt;
    }
    void giveUp() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

// While the close's question is open a hand-off waits for the answer: cancelled, the file is
// opened here; agreed, the start waits through the close and is refused once the window is
// gone, so that it becomes the editor. It is never told yes for a file nobody opens.
TEST_F(HandOffTest, HandOffDuringTheCloseWaitsForItsOutcome) {
    ownTheChannel();
    const QString project = folder.path() + "/handed.vlp";
    ASSERT_TRUE(saveProject(*vars().doc.project, project.toStdString()));
    ShellState& shell = shellState();
    const auto answerAfter = [&](RawStart& start, int ms) {
        pumpUntil([&] { return start.answer().has_value(); }, ms);
        return start.answer();
    };

    const auto opened = [&] { return vars().doc.project->fileName == project.toStdString(); };
    vars().doc.project->fileName.clear();
    shell.closeRunning = true; // the question is open
    RawStart cancelled(project.toStdString());
    EXPECT_FALSE(answerAfter(cancelled, 1000));
    EXPECT_EQ(shell.commandLinePath, "");
    shell.closeRunning = false; // Cancel
    EXPECT_EQ(answerAfter(cancelled, 5000), 1);
    EXPECT_TRUE(pumpUntil(opened));
    vars().doc.project->fileName.clear();
    shell.commandLinePath.clear();

    shell.closeRunning = true;
    RawStart agreed(project.toStdString());
    EXPECT_FALSE(answerAfter(agreed, 500));
    shell.shutdownInProgress = true; // No: the close goes on and saves the settings
    RawStart late("late.vlp");
    EXPECT_FALSE(answerAfter(agreed, 500));
    EXPECT_FALSE(answerAfter(late, 500));
    shell.mainWindowClosed = true;
    EXPECT_EQ(answerAfter(agreed, 5000), 0);
    EXPECT_EQ(answerAfter(late, 5000), 0);
    EXPECT_TRUE(shell.handOffRefused);
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(shell.commandLinePath, "") << "nothing taken";
    EXPECT_FALSE(opened());
}

// A copy that ends with starts still waiting refuses them, so that one of them takes over.
TEST_F(HandOffTest, EndingCopyRefusesTheStartsStillWaiting) {
    ownTheChannel();
    shellState().closeRunning = true;
    RawStart waiting("waiting.vlp");
    pumpUntil([] { return false; }, 500);
    RawStart unread("unread.vlp");
    ASSERT_FALSE(waiting.answer());
    channel.reset();
    EXPECT_EQ(waiting.answer(), 0);
    EXPECT_EQ(unread.answer(), 0);
}

// A start that gave up waiting closed its end: the running copy drops its command line.
TEST_F(HandOffTest, CommandLineOfAStartThatGaveUpIsDropped) {
    ownTheChannel();
    const QString project = folder.path() + "/given-up.vlp";
    ASSERT_TRUE(saveProject(*vars().doc.project, project.toStdString()));
    const auto opened = [&] { return vars().doc.project->fileName == project.toStdString(); };
    vars().doc.project->fileName.clear();
    RawStart start(project.toStdString());
    start.giveUp();
    pumpUntil([] { return false; }, 1000);
    EXPECT_EQ(shellState().commandLinePath, "");
    EXPECT_FALSE(opened());

    RawStart waits(project.toStdString()); // one that waits is still taken
    EXPECT_TRUE(pumpUntil([&] { return waits.answer() == 1; }));
    EXPECT_TRUE(pumpUntil(opened));
}

// A forked copy of this test program runs the same program file: a kill would reach it. It
// listens itself, so that it is the socket's peer, reads one frame and hands the connection to
// `afterFrame`; returned once it listens.
pid_t forkCopyThatReadsAFrame(void (*afterFrame)(int connection)) {
    const QByteArray path = QFile::encodeName(instanceSocketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    int listeningNow[2];
    if (::pipe(listeningNow) != 0) {
        return -1;
    }
    const pid_t copy = ::fork();
    if (copy == 0) {
        const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listening, 4) != 0) {
            ::_exit(1);
        }
        [[maybe_unused]] const ssize_t told = ::write(listeningNow[1], "L", 1);
        const int fd = ::accept(listening, nullptr, nullptr);
        char frame[64];
        [[maybe_unused]] const ssize_t n = ::recv(fd, frame, sizeof frame, 0);
        afterFrame(fd);
        ::_exit(0);
    }
    ::close(listeningNow[1]);
    char listening = 0;
    const bool ready = copy > 0 && ::read(listeningNow[0], &listening, 1) == 1;
    ::close(listeningNow[0]);
    return ready ? copy : -1;
}

// A running copy of this program that reads the frame and closes the connection without an
// answer (it is ending, or broken) is never killed: only a refusal ends a copy.
TEST_F(HandOffTest, CopyThatClosedWithoutAnAnswerIsNeverKilled) {
    const pid_t copy = forkCopyThatReadsAFrame([](int connection) {
        ::close(connection);
        ::pause();
    });
    ASSERT_GT(copy, 0);
    EXPECT_EQ(InstanceChannel::claim({"a.vlp"}, channel), InstanceChannel::Outcome::Unavailable);
    EXPECT_FALSE(channel);
    int status = 0;
    EXPECT_EQ(::waitpid(copy, &status, WNOHANG), 0) << "the copy was killed";
    ::kill(copy, SIGKILL);
    ::waitpid(copy, &status, 0);
}

// A copy that refuses as it ends may have lost its program file by the time the refusal is
// read: it is recognised when the start reaches it, and then waited for and taken over. Here it
// runs another program once it has the frame, and refuses from that one.
TEST_F(HandOffTest, CopyThatRefusedIsTakenOverThoughItsProgramFileIsGoneByThen) {
    const pid_t copy = forkCopyThatReadsAFrame([](int connection) {
        ::dup2(connection, 3);
        ::execl("/bin/sh", "sh", "-c", "head -c 4 /dev/zero >&3; exec sleep 60", nullptr);
        ::_exit(2);
    });
    ASSERT_GT(copy, 0);
    EXPECT_EQ(InstanceChannel::claim({"a.vlp"}, channel), InstanceChannel::Outcome::Owner);
    int status = 0;
    const pid_t ended = ::waitpid(copy, &status, WNOHANG);
    if (ended != copy) {
        ::kill(copy, SIGKILL);
        ::waitpid(copy, &status, 0);
    }
    EXPECT_EQ(ended, copy) << "the refusing copy still runs";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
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

void PrintTo(const InstanceFolderRow& row, std::ostream* out) {
    *out << row.what;
}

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
