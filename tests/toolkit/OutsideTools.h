#pragma once

#include "PythonScript.h"

#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Runs a tool nobody here wrote and returns its standard output; the exit code goes to *exitCode
// when asked for, otherwise a non-zero exit fails the test.
inline std::string runTool(const QString& program, const QStringList& arguments,
                           int* exitCode = nullptr, const std::string& input = {}) {
    const ProcessRun run = runProcess(program, arguments, QByteArray::fromStdString(input));
    if (exitCode) {
        *exitCode = run.exitCode;
    } else {
        EXPECT_EQ(run.exitCode, 0) << program.toStdString() << ": " << run.err.toStdString();
    }
    return run.out.toStdString();
}

// Runs a Python snippet with Debian's interpreter; its arguments follow as sys.argv[1:].
inline std::string runPython(const std::string& code, const QStringList& arguments = {},
                             const std::string& input = {}) {
    QStringList all{"-c", QString::fromStdString(code)};
    all += arguments;
    return runTool(pythonPath(), all, nullptr, input);
}

// Per thread id (LWP), the frame lines ("#n ...") of gdb's "thread apply all bt".
inline std::map<int, std::vector<std::string>> gdbFrameLines(const std::string& output) {
    std::map<int, std::vector<std::string>> frames;
    std::istringstream lines(output);
    std::string line;
    int tid = 0;
    while (std::getline(lines, line)) {
        const std::size_t lwp = line.find("(LWP ");
        if (line.starts_with("Thread ") && lwp != std::string::npos) {
            tid = std::stoi(line.substr(lwp + 5));
        } else if (line.starts_with("#") && tid != 0) {
            frames[tid].push_back(line);
        }
    }
    return frames;
}
