#pragma once

#include <QProcess>
#include <QThread>
#include <cstdlib>
#include <string>
#include <unistd.h>

// A private Xvfb on the first free display number from a per-process start; DISPLAY points
// to it while it runs and is restored when it stops.
class XvfbServer {
public:
    explicit XvfbServer(const QString& screen = "320x240x24") {
        const char* old = std::getenv("DISPLAY");
        oldDisplay_ = old ? old : "";
        hadDisplay_ = old != nullptr;
        for (int n = 100 + getpid() % 300, tries = 0; tries < 40; ++n, ++tries) {
            if (access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0) {
                continue;
            }
            process_.start("Xvfb", {":" + QString::number(n), "-screen", "0", screen, "-nolisten",
                                    "tcp", "-br", "-noreset"});
            if (waitForSocket(n)) {
                display_ = ":" + std::to_string(n);
                setenv("DISPLAY", display_.c_str(), 1);
                return;
            }
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
    ~XvfbServer() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
        if (hadDisplay_) {
            setenv("DISPLAY", oldDisplay_.c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool running() const { return !display_.empty(); }
    const std::string& display() const { return display_; }

private:
    bool waitForSocket(int n) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        for (int i = 0; i < 100; ++i) {
            if (process_.state() == QProcess::NotRunning) {
                return false;
            }
            if (access(socket.c_str(), F_OK) == 0) {
                return true;
            }
            QThread::msleep(50);
        }
        return false;
    }

    QProcess process_;
    std::string display_;
    std::string oldDisplay_;
    bool hadDisplay_ = false;
};
