#pragma once

#include "PythonScript.h"
#include "crashreport/toolkit/process/ModuleInfo.h"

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

// True when a gdb frame line is one of `function`: "#1  0x... in ns::function (" or, as an
// optimised build's debug information has it without the namespace, "#0  function ("; gdb
// also names some frames with their parameter types, "ns::function(int*) (".
inline bool gdbFrameIs(const std::string& frameLine, const std::string& function) {
    for (const char* before : {"::", " "}) {
        for (const char* after : {" (", "("}) {
            if (frameLine.find(before + function + after) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

struct SourceFrame {
    std::string function;
    std::string file;
    int line = 0;
};

// addr2line -a -f -C -i: per address its inline chain, innermost first.
inline std::vector<std::vector<SourceFrame>>
addr2line(const std::string& program, const std::vector<std::uintptr_t>& addresses) {
    QStringList arguments{"-a", "-f", "-C", "-i", "-e", QString::fromStdString(program)};
    for (const std::uintptr_t a : addresses) {
        arguments << QString::number(a, 16).prepend("0x");
    }
    std::istringstream out(runTool("addr2line", arguments));
    std::vector<std::vector<SourceFrame>> chains;
    std::string function, place;
    while (std::getline(out, function)) {
        if (function.starts_with("0x")) {
            chains.emplace_back();
            continue;
        }
        std::getline(out, place);
        place = place.substr(0, place.find(" (discriminator"));
        const std::size_t colon = place.rfind(':');
        const std::string line = place.substr(colon + 1);
        chains.back().push_back(
            {function,
             place.substr(place.rfind('/', colon) + 1, colon - place.rfind('/', colon) - 1),
             line == "?" ? 0 : std::stoi(line)});
    }
    return chains;
}

// The line addr2line gives an address of this program's code (the innermost inline frame).
inline int outsideLineOf(std::uintptr_t address) {
    const TModuleInfo self = MainProgramModule();
    const auto chains = addr2line(self.fileName, {address - self.handle});
    return chains.empty() || chains.front().empty() ? -1 : chains.front().front().line;
}
