#pragma once

#include "engine/LogLines.h"
#include "web/HttpClient.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct UpdaterConfig {
    std::string baseUrl;  // the updater's address, without a trailing '/'
    std::string folder;   // the program folder, ends in '/'
    std::string listName; // the file list below baseUrl
    std::int32_t machineId = 0;
    std::string user;
    std::string password;
};

// One update run: fetches the list of program files with their MD5 digests and swaps in every
// file that differs, keeping the replaced one as ".~old" until it can be deleted. Downloads
// are checked against the listed digest before the swap, a failed swap is rolled back, and no
// name may lead outside the program folder. Progress goes to the log.
class TMyUpdate {
public:
    // Safe while a run is on another thread: the run never needs more than the stop to end.
    static constexpr HttpLimits limits{10000, 600000, 256 * 1024 * 1024};

    TMyUpdate(UpdaterConfig config, LogLines& log);
    // Stops the run (without a log line) and waits for its thread.
    virtual ~TMyUpdate();
    TMyUpdate(const TMyUpdate&) = delete;
    TMyUpdate& operator=(const TMyUpdate&) = delete;

    // Runs Execute on a thread of its own; `onFinished` is called on that thread at its end.
    void start(std::function<void()> onFinished);
    void join();
    void Execute();
    // Asks the run to end at the next file and aborts the transfer under way.
    void StopUpdate();
    bool UpdateReady() const { return updateReady_; }

    bool NeedsUpdate(const std::string& localPath, const std::string& listedMd5) const;
    bool DownloadAndSwap(const std::string& localPath, const std::string& name,
                         const std::string& listedMd5);

protected:
    // A rename within the program folder; false when it failed.
    virtual bool moveFile(const std::string& from, const std::string& to);

private:
    void UpdateLog(const std::string& text, bool withTime, bool remember);
    void AppendToUpdateLine(const std::string& text);
    std::string HttpGetText(const std::string& url);
    void updateEntry(const std::string& name, const std::string& listedMd5, bool& updated);
    void swapIn(const std::string& newPath, const std::string& localPath);

    UpdaterConfig config_;
    LogLines& log_;
    std::mutex lineLock_;
    std::optional<std::size_t> rememberedLine_;
    std::atomic<bool> closing_{false};
    std::atomic<bool> updateReady_{false};
    std::optional<HttpClient> client_; // made on the run's thread
    std::thread thread_;
};

// "a/b.exe" with ".~new" gives "a/b.~new": the last extension of the file name is replaced.
std::string changeFileExt(const std::string& path, const std::string& extension);

// A listed name may only name a file below the folder: not empty, relative, without "..",
// '\', ':' or control characters, not reaching outside through a link, and not one of the
// names the swap itself uses (".~new", ".~old", ".~old2", ...), which it would overwrite.
bool isSafeUpdateName(const std::string& folder, const std::string& name);

// The updater replaces program files only in an unpacked copy whose folder the user may write;
// an installed copy belongs to the package manager.
bool updaterAllowed(const std::string& programFolder);

// The main window's side, on the GUI thread. A run already under way makes a start do nothing.
void startUpdater(const std::string& baseUrl);
// The same for the files in `folder`, without asking whether the updater may run there.
void startUpdaterIn(const std::string& baseUrl, const std::string& folder);
// When a run has ended: a ready update asks for a restart.
void onUpdaterTerminate();
// Shutdown: logs "-> Closing. Please wait ..." and asks the run to stop; does not wait.
void stopRunningUpdater();
