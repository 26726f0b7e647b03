/*
 * Runs the self-updater on a worker thread. It fetches a list of "name@md5" entries, downloads
 * each listed file whose local digest differs, checks the download's digest and swaps it into the
 * folder. startUpdater and startUpdaterIn guard against a second run and create the TMyUpdate held
 * by updaterThread. On the thread, Execute builds an HttpClient with basic auth and the closing_
 * flag as abort flag, then passes each entry through isSafeUpdateName, NeedsUpdate and
 * DownloadAndSwap. When the thread ends it posts onUpdaterTerminate to the application's thread,
 * which takes the object, records whether a restart is needed and clears the running flag.
 */
#include "web/MyUpdate.h"

#include "engine/DelimitedText.h"
#include "engine/GeneralRoutines.h"
#include "engine/Hashes.h"
#include "engine/ProgramFolder.h"
#include "engine/Vars.h"
#include "web/UploadTime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTime>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace {

bool sameDigest(const std::string& a, const std::string& b) {
    // Digests compare without case, so "ABC" and "abc" match.
    return QByteArray::fromStdString(a).compare(QByteArray::fromStdString(b),
                                                Qt::CaseInsensitive) == 0;
}

bool fileExists(const std::string& path) {
    struct stat info {};
    // lstat, not stat, so a link counts as present even when its target is missing.
    return ::lstat(path.c_str(), &info) == 0;
}

bool removeFile(const std::string& path) {
    return std::remove(path.c_str()) == 0;
}

// The first of path, path2, path3, ... that is free or can be freed.
std::string freeOldName(const std::string& oldPath) {
    // Example: an "app.~old" that cannot be removed gives "app.~old2", or "app.~old3" when that
    // exists too. Those candidates are only checked, never removed.
    if (!fileExists(oldPath) || removeFile(oldPath)) {
        return oldPath;
    }
    for (int k = 2;; ++k) {
        const std::string candidate = oldPath + std::to_string(k);
        if (!fileExists(candidate)) {
            return candidate;
        }
    }
}

void keepMode(const std::string& from, const std::string& to) {
    struct stat info {};
    // Copies the permission bits of the installed file to the download so an executable stays
    // executable. When stat fails on the installed file, nothing is changed.
    if (::stat(from.c_str(), &info) == 0 && ::chmod(to.c_str(), info.st_mode & 07777) != 0) {
        throw std::runtime_error("cannot set the mode of " + to);
    }
}

// Empty for a dangling link, which may point anywhere once its target appears.
std::string canonicalOfExistingPart(QString path) {
    // Walks up until a part exists or is a link. A dangling link stops the walk and has no
    // canonical path, so the result is empty.
    while (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        path = QFileInfo(path).path();
    }
    return QFileInfo(path).canonicalFilePath().toStdString();
}

std::unique_ptr<TMyUpdate>& updaterThread() {
    static std::unique_ptr<TMyUpdate> thread;
    return thread;
}

// A name that is itself one of the swap names of the updater, which the swap would overwrite
// or delete: "x.~new", "x.~old", "x.~old2", ...
bool isSwapName(const std::string& name) {
    // The extension is whatever changeFileExt strips. Example: "x.~old12" gives ".~old12", a swap
    // name. "x.~old" is one too, since an empty digit run passes all_of; "x.~oldy" is not.
    const std::string extension = name.substr(changeFileExt(name, "").size());
    if (extension == ".~new") {
        return true;
    }
    const std::string_view old = ".~old";
    return extension.starts_with(old) &&
           std::all_of(extension.begin() + std::ptrdiff_t(old.size()), extension.end(),
                       [](unsigned char c) { return std::isdigit(c); });
}

// The folders that a file at `path` still needs, the outermost first.
std::vector<QString> missingFolders(const std::string& path) {
    std::vector<QString> folders;
    // Example: for "/p/a/b/f.~new" with only "/p" present, the result is "/p/a" then "/p/a/b".
    for (QString folder = QFileInfo(QString::fromStdString(path)).path();
         !QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink();
         folder = QFileInfo(folder).path()) {
        folders.insert(folders.begin(), folder);
    }
    return folders;
}

// Removes the folders made for a file that did not arrive, the innermost first; a folder that
// holds something meanwhile stays.
void removeFolders(const std::vector<QString>& folders) {
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        // QDir::rmdir removes only empty folders, so one that gained content stays.
        QDir().rmdir(*folder);
    }
}

} // namespace

std::string changeFileExt(const std::string& path, const std::string& extension) {
    // Only a dot after the last '/' starts an extension. Example: "dir.v/file" gives
    // "dir.v/file.~new" and "a/b.exe" gives "a/b.~new".
    const std::size_t nameStart = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
    const std::size_t dot = path.rfind('.');
    const std::size_t stem = dot != std::string::npos && dot >= nameStart ? dot : path.size();
    return path.substr(0, stem) + extension;
}

bool isSafeUpdateName(const std::string& folder, const std::string& name) {
    const bool badCharacter = std::any_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F || c == '\\' || c == ':';
    });
    // Names are relative to the folder. Empty names, absolute paths, "..", backslashes, colons,
    // control characters and swap names are refused before the file system is touched.
    if (name.empty() || name.front() == '/' || badCharacter ||
        name.find("..") != std::string::npos || isSwapName(name)) {
        return false;
    }
    const QString path = QDir::cleanPath(QString::fromStdString(folder + name));
    // A name such as "." or "./" cleans to the folder itself and is refused.
    if (path == QDir::cleanPath(QString::fromStdString(folder))) {
        return false;
    }
    // The deepest part that exists, links resolved, must lie in the folder or be the folder.
    const std::string root =
        QFileInfo(QString::fromStdString(folder)).canonicalFilePath().toStdString() + "/";
    // A folder that does not exist has an empty canonical path, so root is "/" and the size test
    // refuses. Appending "/" to both sides keeps "/p/appx" from matching root "/p/app/". A
    // dangling link gives "/", which never matches.
    return root.size() > 1 && (canonicalOfExistingPart(path) + "/").starts_with(root);
}

bool updaterAllowed(const std::string& programFolder) {
    const QFileInfo exeFolder(QFileInfo(QString::fromStdString(programFilePath())).path());
    // Updates run only when the executable's own folder is writable and is the program folder,
    // with links resolved.
    return exeFolder.isWritable() &&
           exeFolder.canonicalFilePath() ==
               QFileInfo(QString::fromStdString(programFolder)).canonicalFilePath();
}

TMyUpdate::TMyUpdate(UpdaterConfig config, LogLines& log) : config_(std::move(config)), log_(log) {}

TMyUpdate::~TMyUpdate() {
    // Setting closing_ first makes a running transfer abort through the client's flag, so join
    // does not wait out the whole request.
    closing_ = true;
    join();
}

void TMyUpdate::start(std::function<void()> onFinished) {
    // onFinished runs on the worker thread after Execute; startUpdaterIn uses it only to post work
    // to the application's thread.
    thread_ = std::thread([this, onFinished = std::move(onFinished)] {
        Execute();
        if (onFinished) {
            onFinished();
        }
    });
}

void TMyUpdate::join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void TMyUpdate::StopUpdate() {
    closing_ = true;
    UpdateLog("-> Closing. Please wait ...", false, false);
}

void TMyUpdate::UpdateLog(const std::string& text, bool withTime, bool remember) {
    const std::string line =
        withTime ? "[" + QTime::currentTime().toString("hh:mm").toStdString() + "]: " + text : text;
    // The lock covers adding the line and setting rememberedLine_ together, and AppendToUpdateLine
    // takes the same lock.
    std::lock_guard lock(lineLock_);
    const std::size_t index = log_.add(line);
    if (remember) {
        rememberedLine_ = index;
    }
}

void TMyUpdate::AppendToUpdateLine(const std::string& text) {
    std::lock_guard lock(lineLock_);
    // Appends to the line kept by the last UpdateLog call with remember set, even if other lines
    // were added after it. If no line was remembered, nothing happens.
    if (rememberedLine_) {
        log_.appendTo(*rememberedLine_, text);
    }
}

std::string TMyUpdate::HttpGetText(const std::string& url) {
    return client_->get(url).body;
}

void TMyUpdate::Execute() {
    UpdateLog("Checking for updates", true, false);
    try {
        // The client is made on the worker thread itself and reset at the end, since each client
        // belongs to one thread.
        client_.emplace(limits);
        client_->setBasicAuth(config_.user, config_.password);
        client_->setAbortFlag(&closing_);
        std::vector<std::string> entries;
        // Example: "a.exe@ab;data/b.png@0" gives two entries. An entry like "x" or "a@b@c" splits
        // into another number of parts and is skipped.
        SplitDelimited(';',
                       HttpGetText(config_.baseUrl + "/" + config_.listName +
                                   "?id=" + std::to_string(config_.machineId)),
                       entries);
        bool updated = false;
        std::vector<std::string> parts;
        for (const std::string& entry : entries) {
            // Checked between entries, so a stop request ends the run after the current file.
            if (closing_) {
                break;
            }
            SplitDelimited('@', entry, parts);
            if (parts.size() == 2) {
                updateEntry(parts[0], parts[1], updated);
            }
        }
        if (updated) {
            UpdateLog("-> New Version! Restart to apply changes.", false, false);
            updateReady_ = true;
        } else {
            UpdateLog("-> Done. Nothing updated.", false, false);
        }
    } catch (const std::exception&) {
        // Any exception from the client, the list request or a step outside DownloadAndSwap's own
        // catch ends the whole run here.
        UpdateLog("-> Update failed - Connection Error", true, false);
    }
    client_.reset();
}

void TMyUpdate::updateEntry(const std::string& name, const std::string& listedMd5, bool& updated) {
    if (!isSafeUpdateName(config_.folder, name)) {
        UpdateLog("-> Refused: " + loggableText(name), false, false);
        return;
    }
    const std::string localPath = config_.folder + name;
    if (!NeedsUpdate(localPath, listedMd5)) {
        return;
    }
    UpdateLog("Downloading: " + name + " ...", true, true);
    if (DownloadAndSwap(localPath, name, listedMd5)) {
        AppendToUpdateLine(" done.");
        updated = true;
    } else {
        AppendToUpdateLine(" failed.");
        UpdateLog("-> Failed: " + name, false, false);
    }
}

bool TMyUpdate::NeedsUpdate(const std::string& localPath, const std::string& listedMd5) const {
    std::string localMd5 = "0";
    try {
        if (QFileInfo(QString::fromStdString(localPath)).isFile()) {
            localMd5 = FileMd5Hex(localPath);
        }
    } catch (const std::runtime_error&) {
        // An unreadable file counts as missing.
    }
    // "0" marks both a missing or unreadable local file and a listed entry with nothing to fetch;
    // a listed "0" never triggers a download.
    return !sameDigest(localMd5, listedMd5) && listedMd5 != "0";
}

bool TMyUpdate::DownloadAndSwap(const std::string& localPath, const std::string& name,
                                const std::string& listedMd5) {
    const std::string newPath = changeFileExt(localPath, ".~new");
    // Taken before mkpath, so that on failure only the folders this call made are removed.
    const std::vector<QString> madeFolders = missingFolders(newPath);
    try {
        // A leftover ".~new" is removed first because getToFile refuses an existing path.
        if (!QDir().mkpath(QFileInfo(QString::fromStdString(newPath)).path()) ||
            (fileExists(newPath) && !removeFile(newPath))) {
            throw std::runtime_error("cannot prepare " + newPath);
        }
        client_->getToFile(config_.baseUrl + "/" + escapeUrlPath(name), newPath);
        if (!sameDigest(FileMd5Hex(newPath), listedMd5)) {
            throw std::runtime_error(name + " does not match its digest");
        }
        swapIn(newPath, localPath);
        return true;
    } catch (const std::exception&) {
        // The partial or mismatching download and the new folders are removed, and the installed
        // file is left as it was.
        removeFile(newPath);
        removeFolders(madeFolders);
        return false;
    }
}

bool TMyUpdate::moveFile(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

void TMyUpdate::swapIn(const std::string& newPath, const std::string& localPath) {
    // Without an installed file the download is simply renamed into place.
    if (!fileExists(localPath)) {
        if (!moveFile(newPath, localPath)) {
            throw std::runtime_error("cannot place " + localPath);
        }
        return;
    }
    keepMode(localPath, newPath);
    const std::string oldPath = freeOldName(changeFileExt(localPath, ".~old"));
    // The installed file is moved aside before the download takes its name. If the second rename
    // fails, the first one is undone.
    if (!moveFile(localPath, oldPath)) {
        throw std::runtime_error("cannot move " + localPath + " aside");
    }
    if (!moveFile(newPath, localPath)) {
        moveFile(oldPath, localPath);
        throw std::runtime_error("cannot place " + localPath);
    }
    // The running program's own file may still be in use; then the old copy stays.
    removeFile(oldPath);
}

void startUpdater(const std::string& baseUrl) {
    Vars& v = vars();
    // Already running: a second call does nothing.
    if (v.services.updaterRunning) {
        return;
    }
    if (!updaterAllowed(v.services.programFolder)) {
        addLogLine("-> Updates are off: the program folder cannot be written.");
        return;
    }
    startUpdaterIn(baseUrl, v.services.programFolder);
}

void startUpdaterIn(const std::string& baseUrl, const std::string& folder) {
    Vars& v = vars();
    if (v.services.updaterRunning) {
        return;
    }
    // Set before the thread starts so that a call made meanwhile returns early; onUpdaterTerminate
    // clears it.
    v.services.updaterRunning = true;
    startStatisticsPost();
    updaterThread() = std::make_unique<TMyUpdate>(
        UpdaterConfig{baseUrl, folder, std::string(updaterListName), getMachineId(),
                      std::string(updaterUser), v.services.service.updaterPassword},
        v.services.logLines);
    // The queued invoke moves the clean-up from the worker thread to the application's event loop.
    // With no application instance nothing is posted and updaterRunning stays set.
    updaterThread()->start([] {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(app, &onUpdaterTerminate, Qt::QueuedConnection);
        }
    });
}

void onUpdaterTerminate() {
    // Moving the pointer out empties updaterThread. The object's destructor joins the finishing
    // thread when this function returns, on every path.
    std::unique_ptr<TMyUpdate> finished = std::move(updaterThread());
    // When globalsReady reports false, vars() is not touched.
    if (!globalsReady()) {
        return;
    }
    if (finished && finished->UpdateReady()) {
        vars().services.restartRequired = true;
    }
    vars().services.updaterRunning = false;
}

void stopRunningUpdater() {
    if (updaterThread()) {
        // Only asks the thread to stop; it does not wait.
        updaterThread()->StopUpdate();
    }
}
