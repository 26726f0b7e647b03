#include "crashreport/toolkit/ui/UserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString DesktopOrHomeFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The desktop is used only when Qt names one and it is an existing folder. Otherwise the home
    // folder is used.
    return !desktop.isEmpty() && QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}
