/*
 * Bridges the engine to the desktop through Qt: web addresses reach the browser only after a
 * scheme and host check, programs start detached, and paths are canonicalised. An extension's open
 * command comes from the Exec value of its default desktop entry, trimmed by cleanOpenCommand.
 */
#include "engine/ShellRoutines.h"

#include "desktopentry/DefaultApplication.h"
#include "desktopentry/DesktopFile.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

// The scheme is lowered first, so HTTPS or Http pass too; an address without a host is refused.
bool isWebUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

} // namespace

bool openUrlInBrowser(const std::string& url) {
    // StrictMode makes malformed text an invalid QUrl, which isWebUrl rejects before anything is
    // opened.
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    return isWebUrl(address) && QDesktopServices::openUrl(address);
}

bool shellExecuteElevated(const std::string& file, const std::string& parameters) {
    return QProcess::startDetached(QString::fromStdString(file),
                                   QProcess::splitCommand(QString::fromStdString(parameters)));
}

std::string shellNormalizePath(const std::string& path) {
    const QString canonical = QFileInfo(QString::fromStdString(path)).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, which is then returned unchanged
    // rather than made absolute.
    return canonical.isEmpty() ? path : canonical.toStdString();
}

std::string getOpenCommandForExtension(const std::string& extension) {
    const std::string entry = defaultDesktopEntryForExtension(extension);
    if (entry.empty()) {
        return {};
    }
    const auto exec = readDesktopFileValue(entry, "Desktop Entry", "Exec");
    return exec ? cleanOpenCommand(*exec) : std::string();
}

// Example: for "prog" %U the cut at '%' leaves "prog" and a blank. The leading quote goes, but the
// single trailing test sees the blank, so the loop drops the blank and then the quote, giving
// prog.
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
