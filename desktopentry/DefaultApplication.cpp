#include "desktopentry/DefaultApplication.h"

#include "desktopentry/DesktopFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace {

QStringList dataFolders() {
    return QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
}

bool globMatchesExtension(const QString& glob, const QString& extension, bool caseSensitive) {
    return glob.compare(QStringLiteral("*.") + extension,
                        caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

// The file types registered for "*.extension" in the "globs2" files of the shared MIME
// database, heaviest first, user entries before system ones of the same weight.
std::vector<QString> mimeTypesForExtension(const QString& extension) {
    std::vector<std::pair<int, QString>> found;
    for (const QString& folder : dataFolders()) {
        QFile globs(folder + QStringLiteral("/mime/globs2"));
        if (!globs.open(QIODevice::ReadOnly | QIODevice::Text)) {
            continue;
        }
        while (!globs.atEnd()) {
            const QString line = QString::fromUtf8(globs.readLine()).trimmed();
            if (line.startsWith('#')) {
                continue;
            }
            const QStringList parts = line.split(':');
            if (parts.size() < 3) {
                continue;
            }
            const bool caseSensitive = parts.size() > 3 && parts[3].contains(QStringLiteral("cs"));
            if (globMatchesExtension(parts[2], extension, caseSensitive)) {
                found.emplace_back(parts[0].toInt(), parts[1]);
            }
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<QString> types;
    for (const auto& entry : found) {
        types.push_back(entry.second);
    }
    return types;
}

QStringList mimeAppsLists() {
    QStringList lists;
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        lists << folder + QStringLiteral("/mimeapps.list");
    }
    for (const QString& folder : dataFolders()) {
        lists << folder + QStringLiteral("/applications/mimeapps.list");
    }
    return lists;
}

QString desktopEntryPath(const QString& desktopId) {
    if (desktopId.contains('/')) {
        return {};
    }
    for (const QString& folder : dataFolders()) {
        const QString path = folder + QStringLiteral("/applications/") + desktopId;
        if (QFileInfo::exists(path)) {
            return path;
        }
    }
    return {};
}

// The first installed application that a mimeapps.list names as the default for the type.
QString defaultDesktopEntry(const QString& mimeType) {
    for (const QString& list : mimeAppsLists()) {
        const auto value = readDesktopFileValue(list.toStdString(), "Default Applications",
                                                mimeType.toStdString());
        if (!value) {
            continue;
        }
        for (const QString& id : QString::fromStdString(*value).split(';', Qt::SkipEmptyParts)) {
            const QString path = desktopEntryPath(id.trimmed());
            if (!path.isEmpty()) {
                return path;
            }
        }
    }
    return {};
}

} // namespace

std::string defaultDesktopEntryForExtension(const std::string& extension) {
    for (const QString& type : mimeTypesForExtension(QString::fromStdString(extension))) {
        const QString entry = defaultDesktopEntry(type);
        if (!entry.isEmpty()) {
            return entry.toStdString();
        }
    }
    return {};
}
