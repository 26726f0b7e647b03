#pragma once

#include <QProcess>
#include <QStringList>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

// Runs a tool nobody here wrote and returns its standard output; the exit code goes to *exitCode
// when asked for, otherwise a non-zero exit fails the test.
inline std::string runTool(const QString& program, const QStringList& arguments,
                           int* exitCode = nullptr, const std::string& input = {}) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return {};
    }
    process.write(input.data(), static_cast<qint64>(input.size()));
    process.closeWriteChannel();
    process.waitForFinished(60000);
    const QByteArray out = process.readAllStandardOutput();
    if (exitCode) {
        *exitCode = process.exitCode();
    } else {
        EXPECT_EQ(process.exitCode(), 0)
            << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    }
    return out.toStdString();
}

inline QString pythonPath() {
    const char* python = std::getenv("TAMBERLY_PYTHON");
    return python ? python : "/usr/bin/python3";
}

// Runs a Python snippet with Debian's interpreter; its arguments follow as sys.argv[1:].
inline std::string runPython(const std::string& code, const QStringList& arguments = {},
                             const std::string& input = {}) {
    QStringList all{"-c", QString::fromStdString(code)};
    all += arguments;
    return runTool(pythonPath(), all, nullptr, input);
}
