#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// What a program run by a test printed; exitCode is -1 when it did not start, crashed or ran
// out of time.
struct ProcessRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end with `input` on its standard input. Every outside tool and check
// script of the tests goes through here.
inline ProcessRun runProcess(const QString& program, const QStringList& arguments,
                             const QByteArray& input = {}) {
    QProcess process;
    process.start(program, arguments);
    ProcessRun run;
    if (!process.waitForStarted(10000)) {
        run.err = "cannot start " + program.toUtf8();
        return run;
    }
    process.write(input);
    process.closeWriteChannel();
    // objdump over a sanitized program's debug information takes minutes on a loaded machine.
    if (process.waitForFinished(500000) && process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
