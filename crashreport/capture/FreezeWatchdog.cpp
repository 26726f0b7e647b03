#include "crashreport/capture/FreezeWatchdog.h"

#include "crashreport/capture/FailureRoad.h"
#include "crashreport/capture/FaultHooks.h"
#include "crashreport/capture/ThreadNames.h"
#include "crashreport/settings/QESettings.h"
#include "crashreport/system/ProcessLifeThread.h"
#include "crashreport/system/ReporterSystem.h"

#include <QObject>
#include <QSocketNotifier>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int MissesForAFreeze = 10;
// Below this the watchdog would spin: a FreezeTimeout under 100 ms counts as 100 ms.
constexpr std::int32_t ShortestInterval = 10;
// How long a stop waits for the watchdog thread; one in a freeze report waits for its box.
constexpr std::int64_t StopWaitMs = 500;

std::atomic<int> pingFd{-1}; // watchdog -> main thread
std::atomic<int> wakeFd{-1}; // start, resume and stop -> watchdog
std::atomic<bool> replied{false};
std::atomic<bool> counting{false};
std::atomic<bool> stopping{false};
std::atomic<bool> missesCleared{false};
std::atomic<int> pauseNesting{-1};
// Each start is a new run; a thread left behind in a freeze report ends when it sees that its
// run is over.
std::atomic<std::uint32_t> currentRun{0};
std::atomic<std::uint32_t> endedRun{0};
std::atomic<TThreadId> watchdogThread{0};
ProcessLifeThread watchdog;
QSocketNotifier* replier = nullptr; // lives in the main thread

void signalFd(int fd) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

void drainFd(int fd) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(fd, &count, sizeof count);
}

// Waits for a wake-up (or the time, -1: none); the wake-up is taken.
void waitForWake(int wakeFd, int timeoutMs) {
    pollfd wake{wakeFd, POLLIN, 0};
    if (::poll(&wake, 1, timeoutMs) > 0) {
        drainFd(wake.fd);
    }
}

// Sleeps the interval; wake-ups in between only end it early when the watchdog stops.
void sleepInterval(int wakeFd, std::int32_t intervalMs) {
    const std::int64_t end = MonotonicMs() + intervalMs;
    for (std::int64_t now = MonotonicMs(); now < end && !stopping; now = MonotonicMs()) {
        waitForWake(wakeFd, static_cast<int>(end - now));
    }
}

void reportFreeze() {
    HandFailureOn(TExceptionKind::Freeze, nullptr, 0, true, 0, 0, nullptr, SourceFreeze, 0, 0,
                  nullptr);
}

// The thread keeps the descriptors of its run: a stop may leave it behind.
void watchdogBody(std::int32_t freezeTimeoutMs, std::uint32_t run, int ping, int wake) {
    const TThreadId self = CurrentThreadId();
    watchdogThread = self;
    BeginReporterThread();
    ::setpriority(PRIO_PROCESS, self, -2); // refused without the right to; then normal
    const auto running = [run] { return !stopping && currentRun == run; };
    while (!counting && running()) {
        waitForWake(wake, -1);
    }
    TFreezeRules rules(freezeTimeoutMs);
    while (running()) {
        if (pauseNesting >= 0) {
            waitForWake(wake, -1);
            continue;
        }
        signalFd(ping);
        sleepInterval(wake, rules.Interval());
        if (!running() || pauseNesting >= 0) {
            continue;
        }
        if (missesCleared.exchange(false)) {
            rules.ClearMisses();
        }
        if (rules.Judge(replied.exchange(false))) {
            reportFreeze();
        }
    }
    endedRun = run;
}

} // namespace

TFreezeRules::TFreezeRules(std::int32_t freezeTimeoutMs)
    : firstInterval_(std::max(freezeTimeoutMs / 10, ShortestInterval)), interval_(firstInterval_) {}

bool TFreezeRules::Judge(bool replied) {
    if (replied) {
        misses_ = 0;
        interval_ = firstInterval_;
        return false;
    }
    if (++misses_ < MissesForAFreeze) {
        return false;
    }
    misses_ = 0;
    interval_ += interval_ / 2;
    return true;
}

void StartFreezeCounting() {
    if (wakeFd.load() >= 0) {
        counting = true;
        signalFd(wakeFd);
    }
}

void StartFreezeWatchdog() {
    const std::shared_ptr<TIQESettings> settings = GetMainSettings();
    StartFreezeWatchdog(settings ? settings->GetFreezeTimeout() : 60000);
}

void StartFreezeWatchdog(std::int32_t freezeTimeoutMs) {
    if (replier) {
        return;
    }
    const int ping = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (ping < 0 || wake < 0) {
        ::close(ping);
        ::close(wake);
        return;
    }
    pingFd = ping;
    wakeFd = wake;
    stopping = false;
    counting = false;
    replied = false;
    missesCleared = false;
    pauseNesting = -1;
    replier = new QSocketNotifier(ping, QSocketNotifier::Read);
    QObject::connect(replier, &QSocketNotifier::activated, replier, [] {
        drainFd(pingFd);
        replied = true;
    });
    watchdog = StartReporterThread(
        [&] { return std::thread(watchdogBody, freezeTimeoutMs, ++currentRun, ping, wake); });
}

void StopFreezeWatchdog() {
    if (!replier) {
        return;
    }
    stopping = true;
    signalFd(wakeFd);
    const std::int64_t deadline = MonotonicMs() + StopWaitMs;
    while (endedRun != currentRun && MonotonicMs() < deadline) {
        ::usleep(1000);
    }
    // A thread still in a freeze report cannot be ended from outside: it is left to end by
    // itself, when the report is over or with the process, and keeps its descriptors.
    const bool ended = endedRun == currentRun;
    if (ended) {
        watchdog.join();
    } else {
        watchdog.detach();
    }
    const TThreadId thread = watchdogThread.exchange(0);
    if (thread != 0) {
        SetThreadInfo(thread, {}, "", {});
    }
    delete replier;
    replier = nullptr;
    ++currentRun;
    const int ping = pingFd.exchange(-1);
    const int wake = wakeFd.exchange(-1);
    if (ended) {
        ::close(ping);
        ::close(wake);
    }
    pauseNesting = -1;
}

void PauseFreezeWatchdog(bool pause) {
    if (wakeFd.load() < 0 || CurrentThreadId() == watchdogThread.load()) {
        return;
    }
    missesCleared = true;
    if (pause) {
        ++pauseNesting;
        return;
    }
    int nesting = pauseNesting.load();
    while (nesting >= 0 && !pauseNesting.compare_exchange_weak(nesting, nesting - 1)) {
    }
    if (nesting == 0) {
        signalFd(wakeFd);
    }
    missesCleared = true;
}

void ResetFreezeMisses() {
    missesCleared = true;
}
