// The file-association helper: "link extension type-name description program-path" or
// "unlink extension", for the current user. It shows nothing and reports only by exit code.
#include "associate/XdgAssociation.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const XdgFolders folders = XdgFolders::fromEnvironment();
    if (args.size() == 5 && args[0] == QLatin1String("link")) {
        return linkFileType(folders, args[1], args[2], args[3], args[4]) ? 0 : 1;
    }
    if (args.size() == 2 && args[0] == QLatin1String("unlink")) {
        unlinkFileType(folders, args[1]);
        return 0;
    }
    return 2;
}
