/*
 * A watchdog thread checks that the main thread's event loop keeps answering. Each round, the
 * watchdog writes to one eventfd. A socket notifier in the main thread drains that eventfd and
 * sets replied, and the watchdog checks the flag after sleeping one interval. A second eventfd
 * wakes the watchdog early to begin counting, to resume after a pause or to stop. Ten missed
 * rounds in a row are reported as a freeze, after which the interval grows by half; a reply sets
 * it back.
 */
#include "crashreport/FreezeWatchdog.h"

#include "crashreport/HandleException.h"
#include "crashreport/ProcessLifeThread.h"
#include "crashreport/QESettings.h"
#include "crashreport/ReporterSystem.h"
#include "crashreport/ThreadNames.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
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

std::atomic<int> pingFd{-1}; // watchdog -> main thread
std::atomic<int> wakeFd{-1}; // start, resume and stop -> watchdog
std::atomic<bool> replied{false};
std::atomic<bool> loopRunning{false};
std::atomic<bool> stopping{false};
std::atomic<int> misses{0};
// -1 means not paused; each pause raises the count by one.
std::atomic<int> pauseNesting{-1};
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
void waitForWake(int timeoutMs) {
    pollfd wake{wakeFd.load(), POLLIN, 0};
    // On an eventfd one read takes the whole count, so several wake-ups are taken together.
    if (::poll(&wake, 1, timeoutMs) > 0) {
        drainFd(wake.fd);
    }
}

// Sleeps the interval; wake-ups in between only end it early when the watchdog stops.
void sleepInterval(std::int32_t intervalMs) {
    const std::int64_t end = MonotonicMs() + intervalMs;
    for (std::int64_t now = MonotonicMs(); now < end && !stopping; now = MonotonicMs()) {
        // A wake-up that is not a stop only cuts one poll short, and the loop then sleeps on until
        // the end of the interval.
        waitForWake(static_cast<int>(end - now));
    }
}

void reportFreeze() {
    HandleException(TExceptionKind::Freeze, nullptr, 0, true, 0, 0, nullptr, SourceFreeze, 0, 0,
                    nullptr);
}

void watchdogBody(std::int32_t freezeTimeoutMs) {
    const TThreadId self = CurrentThreadId();
    watchdogThread = self;
    NameThread(self, "-");
    ::setpriority(PRIO_PROCESS, self, -2); // refused without the right to; then normal
    while (!loopRunning && !stopping) {
        waitForWake(-1);
    }
    // Example: a FreezeTimeout of 60000 gives 6000 ms, so ten misses report after about 60 s. A
    // FreezeTimeout of 50 gives 5, which is raised to 10.
    const std::int32_t firstInterval = std::max(freezeTimeoutMs / 10, ShortestInterval);
    std::int32_t interval = firstInterval;
    while (!stopping) {
        if (pauseNesting >= 0) {
            waitForWake(-1);
            continue;
        }
        signalFd(pingFd);
        sleepInterval(interval);
        if (stopping || pauseNesting >= 0) {
            continue;
        }
        // exchange also clears the flag, so the next round needs a new reply.
        if (replied.exchange(false)) {
            misses = 0;
            interval = firstInterval;
        } else if (++misses >= MissesForAFreeze) {
            reportFreeze();
            misses = 0;
            // Example: 6000 ms becomes 9000 and then 13500, so a lasting freeze is reported after
            // ten ever longer rounds.
            interval += interval / 2;
        }
    }
}

} // namespace

void StartFreezeWatchdog() {
    const std::shared_ptr<TIQESettings> settings = GetMainSettings();
    // 60000 ms is used when there are no main settings.
    StartFreezeWatchdog(settings ? settings->GetFreezeTimeout() : 60000);
}

void StartFreezeWatchdog(std::int32_t freezeTimeoutMs) {
    // A non-null replier means the watchdog already runs; a second start does nothing.
    if (replier) {
        return;
    }
    const int ping = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // If only one eventfd was made, the other is -1 and closing it simply fails.
    if (ping < 0 || wake < 0) {
        ::close(ping);
        ::close(wake);
        return;
    }
    pingFd = ping;
    wakeFd = wake;
    stopping = false;
    loopRunning = false;
    misses = 0;
    pauseNesting = -1;
    // The notifier belongs to the calling thread's event loop, so this must run in the main
    // thread.
    replier = new QSocketNotifier(ping, QSocketNotifier::Read);
    QObject::connect(replier, &QSocketNotifier::activated, replier, [] {
        drainFd(pingFd);
        replied = true;
    });
    // The watchdog counts only once the main event loop runs.
    QTimer::singleShot(0, replier, [] {
        loopRunning = true;
        signalFd(wakeFd);
    });
    watchdog = std::thread(watchdogBody, freezeTimeoutMs);
}

void StopFreezeWatchdog() {
    if (!replier) {
        return;
    }
    stopping = true;
    signalFd(wakeFd);
    // Joined before the descriptors close, so the watchdog never polls a closed or reused one.
    watchdog.join();
    const TThreadId thread = watchdogThread.exchange(0);
    if (thread != 0) {
        SetThreadInfo(thread, {}, "", {});
    }
    delete replier;
    replier = nullptr;
    ::close(pingFd.exchange(-1));
    ::close(wakeFd.exchange(-1));
    pauseNesting = -1;
}

void PauseFreezeWatchdog(bool pause) {
    // Ignored before start and from the watchdog thread, so handling that runs on that thread
    // cannot pause the watchdog's own loop.
    if (wakeFd.load() < 0 || CurrentThreadId() == watchdogThread.load()) {
        return;
    }
    misses = 0;
    if (pause) {
        ++pauseNesting;
        return;
    }
    int nesting = pauseNesting.load();
    // Lowers the count but never below -1; an unmatched resume does nothing.
    while (nesting >= 0 && !pauseNesting.compare_exchange_weak(nesting, nesting - 1)) {
    }
    // Only the resume that ends the last pause wakes the watchdog, which waits with no time limit
    // while paused.
    if (nesting == 0) {
        signalFd(wakeFd);
    }
    misses = 0;
}

void ResetFreezeMisses() {
    misses = 0;
}
