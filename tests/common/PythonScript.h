#pragma once

#include "ProcessRun.h"

#include <QStringList>

using ScriptRun = ProcessRun;

inline QString pythonPath() {
    return qEnvironmentVariable("TAMBERLY_PYTHON", "/usr/bin/python3");
}

// Runs one of the outside checks in the test program's own folder with the system's Python.
inline ScriptRun runPythonScript(const QString& script, const QStringList& arguments,
                                 const QByteArray& input = {}) {
    return runProcess(pythonPath(),
                      QStringList{QStringLiteral(TAMBERLY_TEST_SCRIPTS "/") + script} + arguments,
                      input);
}
