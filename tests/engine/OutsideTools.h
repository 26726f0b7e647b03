#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// Runs a reader that this project did not write and hands back what it printed.
struct ToolRun {
    int exitCode = -1;
    QByteArray output;
};

inline ToolRun runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolRun run;
    if (process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    run.output = process.readAll();
    return run;
}

// The picture checker (Pillow) next to the tests.
inline ToolRun runPictureCheck(const QStringList& arguments) {
    const QString script = QStringLiteral(TAMBERLY_TEST_SCRIPTS "/picture_check.py");
    return runTool(qEnvironmentVariable("TAMBERLY_PYTHON", "python3"),
                   QStringList{script} + arguments);
}

inline QJsonObject pictureFacts(const QStringList& arguments) {
    const ToolRun run = runPictureCheck(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    return QJsonDocument::fromJson(run.output).object();
}
