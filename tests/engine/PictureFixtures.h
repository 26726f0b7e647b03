#pragma once

#include "OutsideTools.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <string>

// The PNG fixtures that the picture checker makes once per test program.
inline const QTemporaryDir& pictureFixtures() {
    static QTemporaryDir folder;
    static const bool made = [] {
        const ScriptRun run = runPythonScript("picture_check.py", {"make-fixtures", folder.path()});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return run.exitCode == 0;
    }();
    (void)made;
    return folder;
}

inline std::string fixturePath(const QString& name) {
    return pictureFixtures().filePath(name).toStdString();
}
