// Loaded into the editor by the exception box benchmark (LD_PRELOAD): when a byte arrives on
// the FIFO named by TAMBERLY_BENCH_FAULT_FIFO, a worker thread of the running editor writes
// the monotonic clock in nanoseconds to that path + ".time" and faults at once.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

char fifoPath[PATH_MAX];

long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

__attribute__((noinline)) void* failNow(void*) {
    char timePath[PATH_MAX + 8];
    std::snprintf(timePath, sizeof timePath, "%s.time", fifoPath);
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%lld\n", monotonicNs());
    const int fd = ::open(timePath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, text, std::size_t(length));
        ::close(fd);
    }
    volatile int* volatile nowhere = reinterpret_cast<volatile int*>(16);
    *nowhere = 1;
    return nullptr;
}

// Waits before the program's main runs; the worker that faults is made once the byte came,
// through the program's own thread creation, as any worker of the editor is.
void* waitForTrigger(void*) {
    const int fd = ::open(fifoPath, O_RDONLY | O_CLOEXEC);
    char byte = 0;
    if (fd >= 0 && ::read(fd, &byte, 1) == 1) {
        pthread_t worker;
        if (pthread_create(&worker, nullptr, failNow, nullptr) == 0) {
            pthread_join(worker, nullptr);
        }
    }
    return nullptr;
}

__attribute__((constructor)) void startTrigger() {
    const char* path = std::getenv("TAMBERLY_BENCH_FAULT_FIFO");
    if (!path || std::strlen(path) >= sizeof fifoPath) {
        return;
    }
    std::strcpy(fifoPath, path);
    // The crash-UI process, started from the editor, must not wait on the same FIFO.
    unsetenv("TAMBERLY_BENCH_FAULT_FIFO");
    pthread_t waiter;
    if (pthread_create(&waiter, nullptr, waitForTrigger, nullptr) == 0) {
        pthread_detach(waiter);
    }
}

} // namespace
