/*
 * Finds the running program file and the folder for the program's data. `programFilePath` resolves
 * /proc/self/exe once and keeps the result. `defaultProgramFolder` uses that file's folder when it
 * is writable, and otherwise uses the per-user data location, creating it if needed.
 */
#include "engine/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

std::string withTrailingSeparator(const QString& folder) {
    // cleanPath drops a trailing slash except on "/", so one is added back here: both "/opt/app"
    // and "/opt/app/" become "/opt/app/".
    QString path = QDir::cleanPath(folder);
    if (!path.endsWith('/')) {
        path += '/';
    }
    return path.toStdString();
}

} // namespace

std::string programFilePath() {
    // A self-update renames the running file; the path read first is the one to restart.
    static const std::string path =
        QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toStdString();
    return path;
}

std::string defaultProgramFolder() {
    const QString exeFolder = QFileInfo(QString::fromStdString(programFilePath())).absolutePath();
    if (QFileInfo(exeFolder).isWritable()) {
        return withTrailingSeparator(exeFolder);
    }
    QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Falls back to a folder under the home folder when Qt reports no writable data location.
    if (dataFolder.isEmpty()) {
        dataFolder = QDir::homePath() + QStringLiteral("/.local/share/Tamberly 3000");
    }
    QDir().mkpath(dataFolder);
    return withTrailingSeparator(dataFolder);
}
