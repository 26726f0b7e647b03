#pragma once

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

// Runs one of the outside checks in the test program's own folder with the system's Python.
struct ScriptRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline ScriptRun runPythonScript(const QString& script, const QStringList& arguments) {
    QProcess process;
    process.start(qEnvironmentVariable("TAMBERLY_PYTHON", "/usr/bin/python3"),
                  QStringList{QStringLiteral(TAMBERLY_TEST_SCRIPTS "/") + script} + arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << script.toStdString();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}
