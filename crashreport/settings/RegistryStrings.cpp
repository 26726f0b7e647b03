/*
 * Stores small string values in a QSettings INI file, addressed by a backslash-separated key path
 * plus a value name. Each call opens the store afresh from the root, so the calls share no state.
 * Reads work for either root. Writes and deletes work only for CurrentUser, and a write first
 * makes the file exist and be owner-only.
 */
#include "crashreport/settings/RegistryStrings.h"

#include "crashreport/system/ReportPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QSettings::Scope scopeOf(TRegRoot root) {
    return root == TRegRoot::CurrentUser ? QSettings::UserScope : QSettings::SystemScope;
}

// User or system scope follows the root; the store is named after the program file's name, with
// "crashreport" as the application name.
QSettings openStore(TRegRoot root) {
    return QSettings(QSettings::IniFormat, scopeOf(root),
                     QString::fromStdString(ExtractName(ProgramFilePath())), "crashreport");
}

// The store holds the user's name and e-mail address: only its owner may read it. A file made
// here is owner-only from the start; the store's own rewrites keep the mode they find.
bool makeOwnerOnly(const QString& fileName) {
    const QByteArray path = QFile::encodeName(fileName);
    QDir().mkpath(QFileInfo(fileName).path());
    // O_NOFOLLOW refuses a symbolic link and O_NONBLOCK keeps a FIFO from blocking the open;
    // without O_TRUNC an existing store keeps its contents.
    const int fd =
        ::open(path.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    // The file counts as ours only if it is a regular file owned by the effective user and its
    // mode could be set to 0600, which also tightens an existing file.
    const bool ours = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      info.st_uid == ::geteuid() && ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ours;
}

// For example, "Software\App" and "Name" become "Software/App/Name".
QString keyOf(const std::string& keyPath, const std::string& valueName) {
    QString key = QString::fromStdString(keyPath);
    key.replace('\\', '/');
    return key + '/' + QString::fromStdString(valueName);
}

} // namespace

std::string RegReadString(TRegRoot root, const std::string& keyPath, const std::string& valueName) {
    const QSettings store = openStore(root);
    // A missing key yields an invalid QVariant, whose text is empty.
    return store.value(keyOf(keyPath, valueName)).toString().toStdString();
}

bool RegWriteString(TRegRoot root, const std::string& keyPath, const std::string& valueName,
                    const std::string& text) {
    // A line break has no place in these values.
    if (text.find_first_of("\r\n") != std::string::npos || root != TRegRoot::CurrentUser) {
        return false;
    }
    QSettings store = openStore(root);
    // A store that cannot be made owner-only is never written.
    if (!makeOwnerOnly(store.fileName()) || !store.isWritable()) {
        return false;
    }
    store.setValue(keyOf(keyPath, valueName), QString::fromStdString(text));
    store.sync();
    return store.status() == QSettings::NoError;
}

bool RegDeleteValue(TRegRoot root, const std::string& keyPath, const std::string& valueName) {
    QSettings store = openStore(root);
    const QString key = keyOf(keyPath, valueName);
    // Deleting an absent key reports false.
    if (!store.isWritable() || root != TRegRoot::CurrentUser || !store.contains(key)) {
        return false;
    }
    store.remove(key);
    store.sync();
    return store.status() == QSettings::NoError;
}
