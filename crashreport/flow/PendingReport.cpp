#include "crashreport/flow/PendingReport.h"

#include "crashreport/report/BugReportFile.h"
#include "crashreport/report/QEException.h"
#include "crashreport/toolkit/PrivateFile.h"
#include "fdio/FdTransfer.h"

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

struct Snapshot {
    std::string folder;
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

} // namespace

void KeepPendingReport(TIQEException& exception) {
    if (!exception.GetAutoSave()) {
        return;
    }
    const std::string path = MakeFullPath(GetBugReportFolder(exception));
    state().pending = true;
    exception.RegisterReportCallback(
        &callbackKey,
        [path](bool, const std::string& report, TIQEException&) {
            auto snapshot = std::make_unique<Snapshot>(
                Snapshot{ExtractDir(path), ExtractName(path), report + "\r\n\r\n"});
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
    const int folder = ::open(snapshot->folder.empty() ? "." : snapshot->folder.c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return;
    }
    char usedName[PATH_MAX];
    const int fd = OpenPrivateFileAt(folder, snapshot->name.c_str(), usedName, sizeof usedName);
    struct stat status {};
    if (fd >= 0 && ::fstat(fd, &status) == 0 &&
        WriteAllAt(fd, snapshot->entry.data(), snapshot->entry.size(), status.st_size)) {
        writeMessage("crash reporter: the reporter failed; its report was saved to ");
        writeMessage(snapshot->folder.c_str());
        writeMessage(usedName);
        writeMessage("\n");
    }
    if (fd >= 0) {
        ::close(fd);
    }
    ::close(folder);
}
