/*
 * Links and unlinks ".vlp" project files to this program through a helper program in the same
 * folder, and checks the link by comparing the current XDG open command for ".vlp" with the one
 * this program would have. The helper's path, its arguments and the expected command all come from
 * programFilePath.
 */
#include "app/FileAssociation.h"

#include "app/StartupHooks.h"
#include "associate/XdgAssociation.h"
#include "engine/ProgramFolder.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringList>

namespace {

QString programPath() {
    return QString::fromStdString(programFilePath());
}

} // namespace

QStringList associationHelperArguments(bool link, const QString& path) {
    // Linking passes the extension, a description, a name and this program's path; unlinking
    // passes only the extension.
    if (link) {
        return {QStringLiteral("link"), QStringLiteral(".vlp"), QStringLiteral("Tamberly File"),
                QStringLiteral("Tamberly"), path};
    }
    return {QStringLiteral("unlink"), QStringLiteral(".vlp")};
}

bool launchAssociationHelper(bool link) {
    // The helper is looked for in the folder that holds this program.
    const QString helper = QFileInfo(programPath()).absolutePath() + QLatin1Char('/') +
                           QLatin1String(associationHelperName);
    return QProcess::startDetached(helper, associationHelperArguments(link, programPath()));
}

// The project files open with this program when their default entry runs this very file.
bool projectFilesLinked() {
    const QString command =
        openCommandForExtension(XdgFolders::fromEnvironment(), QStringLiteral(".vlp"));
    // An empty command means no association; a match needs exactly this program's Exec form
    // followed by " %f".
    return !command.isEmpty() &&
           command == desktopExecProgram(programPath()) + QStringLiteral(" %f");
}
