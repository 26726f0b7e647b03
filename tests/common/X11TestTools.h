#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <functional>
#include <string>

// Sets an environment variable (or removes it for nullptr) for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        old_ = old ? old : "";
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    bool had_;
    std::string old_;
};

// A home of its own for programs shown on the test's X server: settings, runtime folder and
// the user's files stay inside it, never in the user's own.
class PrivateHome {
public:
    PrivateHome() {
        QDir().mkpath(runtimeFolder());
        QFile::setPermissions(runtimeFolder(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString path() const { return dir_.path(); }

private:
    QString runtimeFolder() const { return dir_.path() + "/run"; }

    QTemporaryDir dir_;
    ScopedEnv platform_{"QT_QPA_PLATFORM", "xcb"};
    ScopedEnv home_{"HOME", qPrintable(dir_.path())};
    ScopedEnv config_{"XDG_CONFIG_HOME", qPrintable(dir_.path())};
    ScopedEnv runtime_{"XDG_RUNTIME_DIR", qPrintable(runtimeFolder())};
};

// Window ids with that exact title on the X display, as xdotool finds them.
inline std::string windowsNamed(const QString& title) {
    QProcess p;
    p.start("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"});
    p.waitForFinished(10000);
    return p.readAllStandardOutput().trimmed().toStdString();
}

// The bound is only reached when the test fails: a process start under Xvfb on a loaded machine
// can take many seconds.
inline bool waitFor(const std::function<bool()>& condition) {
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > 60000) {
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}
