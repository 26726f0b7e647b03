#pragma once

#include <QProcess>
#include <QString>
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

// Window ids with that exact title on the X display, as xdotool finds them.
inline std::string windowsNamed(const QString& title) {
    QProcess p;
    p.start("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"});
    p.waitForFinished(10000);
    return p.readAllStandardOutput().trimmed().toStdString();
}

inline bool waitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 250; ++i) {
        if (condition()) {
            return true;
        }
        QThread::msleep(20);
    }
    return false;
}
