#pragma once

#include "app/MainWindow.h"
#include "app/ShellState.h"
#include "engine/Vars.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// A main window made the way the program makes it, over a program folder and a runtime folder
// of its own.
class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        resetShellState();
    }

    void TearDown() override {
        window.reset();
        if (globalsReady()) {
            freeGlobals();
        }
        resetShellState();
    }

    std::string programFolder() const { return folder.path().toStdString() + "/"; }

    TForm1& startEditor(const QStringList& arguments = {}) {
        steps.clear();
        keepServiceOnLoopback();
        window = std::make_unique<TForm1>(StartupOptions{
            arguments, programFolder(), [this](const QString& text) { steps << text; }});
        return *window;
    }

    // The update check at start-up reaches a closed port here unless a test names its service.
    void keepServiceOnLoopback() const {
        QFile ini(folder.filePath(QStringLiteral("tamberly.ini")));
        if (!ini.exists() && ini.open(QIODevice::WriteOnly)) {
            ini.write("[web]\nhost=127.0.0.1:9\n");
        }
    }

    // The first tick shows the window; its floating tool windows follow a moment later.
    bool waitUntilShown(const TForm1& form) {
        const bool shown = pumpUntil([&] { return form.isVisible(); });
        pumpUntil([] { return false; }, 50);
        return shown;
    }

    // Runs the event loop until `done` or the time is up. The default bound is only reached
    // when a test fails: it is long enough for a sanitized build on a loaded machine.
    static bool pumpUntil(const std::function<bool()>& done, int ms = 30000) {
        QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired()) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // What the last events posted runs too (the floating windows follow the main window).
        QApplication::processEvents();
        return done();
    }

    // Runs the event loop until what is queued on it by now has run: the work a command leaves
    // for the next pass; `passes` times over for work that leaves more for the pass after.
    static bool pumpQueued(int passes = 1) {
        for (int pass = 0; pass < passes; ++pass) {
            QObject marker;
            bool ran = false;
            QMetaObject::invokeMethod(
                &marker, [&ran] { ran = true; }, Qt::QueuedConnection);
            if (!pumpUntil([&ran] { return ran; })) {
                return false;
            }
        }
        return true;
    }

    QTemporaryDir folder;
    QTemporaryDir runtime;
    QStringList steps;
    std::unique_ptr<TForm1> window;
};
