/*
 * Runs picture_check.py with the given arguments, flags a nonzero exit with its stderr, and
 * returns stdout parsed as JSON.
 */
#pragma once

#include "PythonScript.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

inline QJsonObject pictureFacts(const QStringList& arguments) {
    const ScriptRun run = runPythonScript("picture_check.py", arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    return QJsonDocument::fromJson(run.out).object();
}
