/*
 * Stores and reads registry-style string values in an INI-format QSettings store, with the
 * program's executable name as organisation and "crashreport" as application. Each key path has
 * its backslashes turned into slashes, and the value name becomes the last key segment. Reads work
 * for either root. Writes and deletes are accepted only for the current-user root, and each one
 * syncs at once and reports the store's status.
 */
#include "crashreport/RegistryStrings.h"

#include "crashreport/ReportPaths.h"

#include <QSettings>

namespace {

// CurrentUser maps to the user scope; every other root maps to the system scope.
QSettings::Scope scopeOf(TRegRoot root) {
    return root == TRegRoot::CurrentUser ? QSettings::UserScope : QSettings::SystemScope;
}

QSettings openStore(TRegRoot root) {
    return QSettings(QSettings::IniFormat, scopeOf(root),
                     QString::fromStdString(ExtractName(ProgramFilePath())), "crashreport");
}

// For example, "Software\\velkor\\ContactForm" with "RememberName" gives
// "Software/velkor/ContactForm/RememberName".
QString keyOf(const std::string& keyPath, const std::string& valueName) {
    QString key = QString::fromStdString(keyPath);
    key.replace('\\', '/');
    return key + '/' + QString::fromStdString(valueName);
}

} // namespace

std::string RegReadString(TRegRoot root, const std::string& keyPath, const std::string& valueName) {
    const QSettings store = openStore(root);
    // A missing key yields an invalid QVariant, so the result is an empty string.
    return store.value(keyOf(keyPath, valueName)).toString().toStdString();
}

bool RegWriteString(TRegRoot root, const std::string& keyPath, const std::string& valueName,
                    const std::string& text) {
    QSettings store = openStore(root);
    // The system-scope store is never written here, even when it is writable.
    if (!store.isWritable() || root != TRegRoot::CurrentUser) {
        return false;
    }
    store.setValue(keyOf(keyPath, valueName), QString::fromStdString(text));
    store.sync();
    return store.status() == QSettings::NoError;
}

bool RegDeleteValue(TRegRoot root, const std::string& keyPath, const std::string& valueName) {
    QSettings store = openStore(root);
    const QString key = keyOf(keyPath, valueName);
    // A value that is not there counts as a failure, so deleting it a second time returns false.
    if (!store.isWritable() || root != TRegRoot::CurrentUser || !store.contains(key)) {
        return false;
    }
    store.remove(key);
    store.sync();
    return store.status() == QSettings::NoError;
}
