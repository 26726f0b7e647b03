#pragma once

// A private Xvfb display with a window manager for the benchmarks that run whole programs.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <unistd.h>

// Runs a short helper to its end; true when it ended well. `out` takes its standard output.
inline bool runQuiet(const QString& program, const QStringList& arguments,
                     const QProcessEnvironment& env, QByteArray* out = nullptr) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    process.waitForFinished(10000);
    if (out) {
        *out = process.readAllStandardOutput();
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

class XvfbDisplay {
public:
    // `runtime` becomes the programs' XDG_RUNTIME_DIR.
    XvfbDisplay(const QString& runtime, const QString& size) {
        env_ = QProcessEnvironment::systemEnvironment();
        env_.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // Another program may take the free number first: then Xvfb ends and the next is tried.
        for (int attempt = 0; attempt < 10 && !startXvfb(size); ++attempt) {
        }
        openbox_.setProcessEnvironment(env_);
        openbox_.start(QStringLiteral("openbox"), {});
        QThread::msleep(500);
    }
    ~XvfbDisplay() {
        for (QProcess* p : {&openbox_, &xvfb_}) {
            p->terminate();
            p->waitForFinished(3000);
        }
    }
    const QProcessEnvironment& environment() const { return env_; }
    qint64 serverPid() const { return xvfb_.processId(); }

    // Waits up to a minute until a visible window whose title matches is mapped, looking as a
    // person would: every few milliseconds, not in a loop that takes a processor from the
    // program that starts.
    bool waitForWindow(const QString& titlePattern) const {
        constexpr int pollPauseMs = 5;
        QElapsedTimer clock;
        clock.start();
        QByteArray found;
        while (clock.elapsed() < 60000) {
            if (runQuiet(QStringLiteral("xdotool"),
                         {"search", "--onlyvisible", "--name", titlePattern}, env_, &found) &&
                !found.trimmed().isEmpty()) {
                return true;
            }
            QThread::msleep(pollPauseMs);
        }
        return false;
    }

private:
    // The first display number from 90 on whose X lock file and socket do not exist, so that no
    // other program's display is taken.
    static int freeDisplayNumber() {
        for (int n = 90; n < 1000; ++n) {
            if (!QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) &&
                !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
                return n;
            }
        }
        return -1;
    }

    bool startXvfb(const QString& size) {
        const QString display = QStringLiteral(":%1").arg(freeDisplayNumber());
        xvfb_.start(QStringLiteral("Xvfb"),
                    {display, "-screen", "0", size + QStringLiteral("x24"), "-nolisten", "tcp"});
        xvfb_.waitForStarted();
        env_.insert(QStringLiteral("DISPLAY"), display);
        for (int i = 0; i < 100 && xvfb_.state() == QProcess::Running; ++i) {
            if (runQuiet(QStringLiteral("xwininfo"), {"-root"}, env_)) {
                return true;
            }
            QThread::msleep(50);
        }
        xvfb_.kill();
        xvfb_.waitForFinished(3000);
        return false;
    }

    QProcess xvfb_;
    QProcess openbox_;
    QProcessEnvironment env_;
};

// Starts a program on the display, its output discarded, and waits until it runs.
inline void startOnDisplay(QProcess& program, const QString& path, const XvfbDisplay& display,
                           const QStringList& variables = {}, const QStringList& arguments = {}) {
    QProcessEnvironment environment = display.environment();
    for (const QString& variable : variables) {
        environment.insert(variable.section('=', 0, 0), variable.section('=', 1));
    }
    program.setProcessEnvironment(environment);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    program.start(path, arguments);
    program.waitForStarted();
}

// A number from a /proc/<pid> file of "name: value" lines (status, io); -1 when it cannot be
// read.
inline double procValue(qint64 pid, const char* file, const QByteArray& name) {
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith(name + ':')) {
                return line.mid(name.size() + 1).trimmed().split(' ').first().toDouble();
            }
        }
    }
    return -1;
}

// The resident size in KiB; -1 when the process is gone.
inline double residentKiB(qint64 pid) {
    return procValue(pid, "status", "VmRSS");
}

// The fields of /proc/<pid>/stat after the command name, which may hold blanks: the state
// (field 3) first; none when it cannot be read.
inline QList<QByteArray> statFields(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2).split(' ');
}

// User and system time of a process in seconds; -1 when it cannot be read.
inline double cpuSeconds(qint64 pid) {
    const QList<QByteArray> fields = statFields(pid);
    if (fields.isEmpty()) {
        return -1;
    }
    // utime is field 14, stime 15.
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
}

// The editor's crash-UI process: its child started with the hidden option; 0 when none.
inline qint64 crashUiProcessOf(qint64 editor) {
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!command.open(QIODevice::ReadOnly)) {
            continue;
        }
        const qint64 parent = statFields(entry.toLongLong()).value(1).toLongLong();
        if (parent == editor && command.readAll().contains("--crash-ui")) {
            return entry.toLongLong();
        }
    }
    return 0;
}

// Stops a program started for a measurement.
inline void stopProgram(QProcess& program) {
    program.terminate();
    if (!program.waitForFinished(5000)) {
        program.kill();
        program.waitForFinished(5000);
    }
}

// A copy of the built editor in a folder of its own, which keeps its settings out of the build
// folder, and a private runtime folder for the programs on the display.
struct EditorCopy {
    EditorCopy(const QString& builtEditor) : path(folder.path() + QStringLiteral("/tamberly")) {
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::copy(builtEditor, path);
    }
    QTemporaryDir runtime;
    QTemporaryDir folder;
    QString path;
};
