#pragma once

#include <QProcess>
#include <cstdlib>
#include <string>

// A private Xvfb on a display number the server picks itself; DISPLAY points to it while it
// runs and is restored when it stops.
class XvfbServer {
public:
    explicit XvfbServer(const QString& screen = "320x240x24") {
        const char* old = std::getenv("DISPLAY");
        oldDisplay_ = old ? old : "";
        hadDisplay_ = old != nullptr;
        // The server writes its display number to standard output once it accepts clients.
        process_.start("Xvfb", {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp",
                                "-br", "-noreset"});
        QByteArray number;
        while (!number.endsWith('\n') && process_.waitForReadyRead(60000)) {
            number += process_.readAllStandardOutput();
        }
        if (!number.trimmed().isEmpty()) {
            display_ = ":" + number.trimmed().toStdString();
            setenv("DISPLAY", display_.c_str(), 1);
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

private:
    QProcess process_;
    std::string display_;
    std::string oldDisplay_;
    bool hadDisplay_ = false;
};
