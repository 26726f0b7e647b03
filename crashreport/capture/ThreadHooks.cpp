#include "crashreport/capture/ThreadHooks.h"

#include "crashreport/capture/FailureRoad.h"
#include "crashreport/capture/FaultHooks.h"
#include "crashreport/capture/ThreadNames.h"
#include "crashreport/toolkit/process/ModuleInfo.h"
#include "crashreport/toolkit/stack/ThreadStacks.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cxxabi.h>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

std::atomic<bool> hooksInstalled{false};

CreateFunction systemCreate() {
    static const auto function =
        reinterpret_cast<CreateFunction>(::dlsym(RTLD_NEXT, "pthread_create"));
    return function;
}

struct StartRecord {
    void* (*function)(void*) = nullptr;
    void* argument = nullptr;
    TThreadCreator creator;
};

// Lives as long as the thread's function runs, also through a forced unwind.
class ThreadEntry {
public:
    explicit ThreadEntry(const TThreadCreator& creator) : stack_(InstallAlternateStack()) {
        EnterCurrentThread(creator);
    }
    ~ThreadEntry() {
        LeaveCurrentThread();
        RemoveAlternateStack(stack_);
    }
    ThreadEntry(const ThreadEntry&) = delete;
    ThreadEntry& operator=(const ThreadEntry&) = delete;

private:
    void* stack_;
};

void* startThread(void* data) {
    const StartRecord record = *static_cast<StartRecord*>(data);
    delete static_cast<StartRecord*>(data);
    const ThreadEntry entry(record.creator);
    try {
        return record.function(record.argument);
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        const THiddenFrames ownFrames(__builtin_frame_address(0));
        ReportCaughtException(0, true, SourceThreadWrapper);
    }
    return nullptr;
}

// The program's own code, where a creating stack is looked at for the call that made a thread.
const TAddressRange& programCode() {
    static const TAddressRange range = [] {
        const TModuleInfo program = MainProgramModule();
        return TAddressRange{program.start, program.end};
    }();
    return range;
}

// Frames searched for the program's call below a library's thread start (a QThread started
// while the application object is made sits about twenty frames deep).
constexpr int creatingFramesSearched = 32;

int stackRequestSignal() {
    return SIGRTMIN + 6;
}

// The return from a handler puts back the alternate stack the thread had when the signal came:
// the new one goes into that record too.
void onStackRequest(int, siginfo_t*, void* context) {
    const int saved = errno;
    if (void* stack = InstallAlternateStack()) {
        static_cast<ucontext_t*>(context)->uc_stack = stack_t{stack, 0, AlternateStackSize};
    }
    errno = saved;
}

} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*function)(void*), void* argument) {
    const auto address = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    auto* record = hooksInstalled.load(std::memory_order_relaxed)
                       ? new (std::nothrow)
                             StartRecord{function, argument, {{}, CurrentThreadId(), address}}
                       : nullptr;
    if (record) {
        ReturnAddressesIn(programCode(), creatingFramesSearched, record->creator.programAddresses);
    }
    if (!record) {
        return systemCreate()(thread, attributes, function, argument);
    }
    const int result = systemCreate()(thread, attributes, startThread, record);
    if (result != 0) {
        delete record;
    }
    return result;
}

void InstallThreadHooks() {
    systemCreate();
    hooksInstalled = true;
}

void RemoveThreadHooks() {
    hooksInstalled = false;
}

void* InstallAlternateStack() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) {
        return nullptr;
    }
    void* memory = ::mmap(nullptr, AlternateStackSize, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) {
        return nullptr;
    }
    const stack_t stack{memory, 0, AlternateStackSize};
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(memory, AlternateStackSize);
        return nullptr;
    }
    return memory;
}

void GiveAlternateStacksToRunningThreads() {
    struct sigaction action {};
    action.sa_sigaction = onStackRequest;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    // The handler stays: a thread that holds the signal blocked still gets its stack later.
    if (::sigaction(stackRequestSignal(), &action, nullptr) != 0) {
        return;
    }
    const TThreadId self = CurrentThreadId();
    for (const TThreadId thread : EnumProcessThreads()) {
        if (thread != self) {
            ::tgkill(::getpid(), thread, stackRequestSignal());
        }
    }
}

void RemoveAlternateStack(void* stack) {
    if (!stack) {
        return;
    }
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && current.ss_sp == stack) {
        const stack_t disabled{nullptr, SS_DISABLE, 0};
        ::sigaltstack(&disabled, nullptr);
    }
    ::munmap(stack, AlternateStackSize);
}
