#include "engine/ShellRoutines.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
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

bool isWebUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

} // namespace

bool openUrlInBrowser(const std::string& url) {
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    return isWebUrl(address) && QDesktopServices::openUrl(address);
}

bool shellExecuteElevated(const std::string& file, const std::string& parameters) {
    return QProcess::startDetached(QString::fromStdString(file),
                                   QProcess::splitCommand(QString::fromStdString(parameters)));
}

std::string shellNormalizePath(const std::string& path) {
    const QString canonical = QFileInfo(QString::fromStdString(path)).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical.toStdString();
}

std::string defaultDesktopEntryForExtension(const std::string& extension) {
    for (const QString& type : mimeTypesForExtension(QString::fromStdString(extension))) {
        const QString entry = defaultDesktopEntry(type);
        if (!entry.isEmpty()) {
            return entry.toStdString();
        }
    }
    return {};
}

std::string getOpenCommandForExtension(const std::string& extension) {
    const std::string entry = defaultDesktopEntryForExtension(extension);
    if (entry.empty()) {
        return {};
    }
    const auto exec = readDesktopFileValue(entry, "Desktop Entry", "Exec");
    return exec ? cleanOpenCommand(*exec) : std::string();
}

std::string cleanOpenCommand(std::string command) {
    if (const auto percent = command.find('%'); percent != std::string::npos) {
        command.erase(percent);
    }
    if (!command.empty() && command.front() == '"') {
        command.erase(0, 1);
    }
    if (!command.empty() && command.back() == '"') {
        command.pop_back();
    }
    while (!command.empty() && (command.back() == ' ' || command.back() == '"')) {
        command.pop_back();
    }
    return command;
}

std::optional<std::string> readDesktopFileValue(const std::string& path, const std::string& group,
                                                const std::string& key) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return std::nullopt;
    }
    const QByteArray header = QByteArray("[") + group.c_str() + "]";
    bool inGroup = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('[')) {
            inGroup = line == header;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inGroup || line.startsWith('#') || equals < 0) {
            continue;
        }
        if (line.left(equals).trimmed().toStdString() == key) {
            return line.mid(equals + 1).trimmed().toStdString();
        }
    }
    return std::nullopt;
}
