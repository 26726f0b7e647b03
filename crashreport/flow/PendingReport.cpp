#include "crashreport/flow/PendingReport.h"

#include "crashreport/report/BugReportFile.h"
#include "crashreport/report/QEException.h"
#include "crashreport/system/ReportPaths.h"
#include "crashreport/toolkit/files/PrivateFile.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A folder a report may go to; a folder of the user's is made when the report goes in, and
// taken only as the user's private one.
struct Place {
    std::string folder;
    bool userFolder = false;
};

struct Snapshot {
    std::vector<Place> places; // the report's own, then where it goes when that is full
    std::string name;
    std::string entry; // the report and the empty line that ends it
};

// A signal handler may be reading any snapshot made for the handling, so none is freed
// before the handling is over.
struct PendingState {
    std::mutex lock;
    std::vector<std::unique_ptr<Snapshot>> kept;
    std::atomic<const Snapshot*> latest{nullptr};
    std::atomic<bool> pending{false};
};

PendingState& state() {
    static auto* const instance = new PendingState;
    return *instance;
}

const char callbackKey = 0;

void writeMessage(const char* text) {
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
}

std::vector<Place> placesFor(const std::string& path) {
    std::vector<Place> places{{ExtractDir(path), IsUserReportFolder(ExtractDir(path))}};
    for (const std::string& folder : ReportFallbackFolders(path)) {
        places.push_back({folder, true});
    }
    return places;
}

// A part-written append is cut back, and a file that was empty is not left behind.
bool appendTo(int folder, const char* name, int fd, const std::string& entry) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return false;
    }
    if (AppendRestoring(fd, entry.data(), entry.size(), status.st_size)) {
        return true;
    }
    RemoveIfStillEmpty(folder, name, status);
    return false;
}

bool saveInto(const Place& place, const Snapshot& snapshot) {
    const std::string& folderPath = place.folder;
    const int folder = place.userFolder ? OpenOwnPrivateFolder(folderPath.c_str())
                                        : ::open(folderPath.empty() ? "." : folderPath.c_str(),
                                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return false;
    }
    char usedName[PATH_MAX];
    const int fd = OpenPrivateFileAt(folder, snapshot.name.c_str(), usedName, sizeof usedName);
    const bool saved = fd >= 0 && appendTo(folder, usedName, fd, snapshot.entry);
    if (saved) {
        writeMessage("crash reporter: the reporter failed; its report was saved to ");
        writeMessage(folderPath.c_str());
        writeMessage(usedName);
        writeMessage("\n");
    }
    if (fd >= 0) {
        ::close(fd);
    }
    ::close(folder);
    return saved;
}

} // namespace

void KeepPendingReport(TIQEException& exception) {
    if (!exception.GetAutoSave()) {
        return;
    }
    const std::string path = MakeFullPath(GetBugReportFolder(exception));
    state().pending = true;
    exception.RegisterReportCallback(
        &callbackKey,
        [path, places = placesFor(path)](bool, const std::string& report, TIQEException&) {
            auto snapshot = std::make_unique<Snapshot>(
                Snapshot{places, ExtractName(path), report + "\r\n\r\n"});
            PendingState& pending = state();
            const std::lock_guard guard(pending.lock);
            pending.latest = snapshot.get();
            pending.kept.push_back(std::move(snapshot));
        },
        false);
}

void ForgetPendingReport(TIQEException& exception) {
    exception.UnregisterReportCallback(&callbackKey);
    PendingState& pending = state();
    pending.pending = false;
    pending.latest = nullptr;
    const std::lock_guard guard(pending.lock);
    pending.kept.clear();
}

bool ReportPending() {
    return state().pending && state().latest.load() != nullptr;
}

void SavePendingReport() {
    const Snapshot* snapshot = state().latest.load();
    if (!snapshot || snapshot->name.empty()) {
        return;
    }
    for (const Place& place : snapshot->places) {
        if (saveInto(place, *snapshot)) {
            return;
        }
    }
    writeMessage("crash reporter: the reporter failed, and no folder took its report\n");
}
