#include "crashreport/capture/RaiseRecord.h"

#include "crashreport/capture/FailureRoad.h"
#include "crashreport/toolkit/stack/ThreadStacks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <dlfcn.h>

namespace {

thread_local TRaiseRecord latestRaise;

// The latest throw site's return addresses, the throwing function's first.
struct ThrowSite {
    std::size_t count = 0;
    std::array<std::uintptr_t, 64> frames;
};
thread_local ThrowSite latestThrowSite;

// The backtrace begins in the hook's own frames: the site begins at the hook's return address.
__attribute__((noinline)) void recordThrowSite(std::uintptr_t hookReturnAddress) {
    ThrowSite& site = latestThrowSite;
    const auto found = site.frames.begin() + FastBacktrace(site.frames);
    const auto first = std::find(site.frames.begin(), found, hookReturnAddress);
    site.count = static_cast<std::size_t>(found - first);
    std::copy(first, found, site.frames.begin());
}

using ThrowFunction = void (*)(void*, std::type_info*, void (*)(void*));

ThrowFunction runtimeThrow() {
    static const auto function = reinterpret_cast<ThrowFunction>(::dlsym(RTLD_NEXT, "__cxa_throw"));
    return function;
}

// The thrown object an exception pointer holds.
void* exceptionObjectOf(const std::exception_ptr& exception) {
    // The C++ runtime's exception pointer is the thrown object's address and nothing else.
    static_assert(sizeof(std::exception_ptr) == sizeof(void*));
    void* object = nullptr;
    std::memcpy(&object, static_cast<const void*>(&exception), sizeof object);
    return object;
}

} // namespace

void RecordRaise(const TRaiseRecord& raise) {
    latestRaise = raise;
    latestThrowSite.count = 0;
}

void ClearRaiseRecord() {
    RecordRaise({});
}

TRaisedException GetRaisedException(std::exception_ptr object, std::uintptr_t address) {
    TRaisedException result;
    result.object = object ? std::move(object) : std::current_exception();
    result.address = address;
    void* const thrown = exceptionObjectOf(result.object);
    if (thrown && thrown == latestRaise.object) {
        result.recorded = result.address == 0 || result.address == latestRaise.address;
        if (result.address == 0) {
            result.address = latestRaise.address;
        }
        if (result.recorded) {
            const ThrowSite& site = latestThrowSite;
            result.throwSite.assign(site.frames.begin(), site.frames.begin() + site.count);
        }
    }
    return result;
}

namespace {

// The throw caught right where it starts, shown to the hidden-exception handlers and thrown
// on to the catch that was waiting for it; the throwing frames are not unwound meanwhile.
[[noreturn]] __attribute__((noinline)) void
throwPastHiddenHandlers(void* object, std::type_info* type, void (*destructor)(void*),
                        std::uintptr_t address, const void* hookFrame) {
    try {
        runtimeThrow()(object, type, destructor);
    } catch (...) {
        const THiddenFrames ownFrames(hookFrame);
        HandHiddenFailureOn(std::current_exception(), address);
        throw;
    }
    __builtin_unreachable();
}

// Records a throw and its site, and shows it to the hidden-exception handlers while any listen.
// The return address lies past the call, maybe in the next function: one byte back is the call
// itself.
__attribute__((noinline)) void recordThrow(void* object, std::type_info* type,
                                           void (*destructor)(void*), std::uintptr_t returnAddress,
                                           const void* hookFrame) {
    RecordRaise({object, type, returnAddress - 1});
    recordThrowSite(returnAddress);
    if (HiddenFailuresWanted()) {
        throwPastHiddenHandlers(object, type, destructor, returnAddress - 1, hookFrame);
    }
}

} // namespace

// Declared here rather than by the runtime's header, which says it never returns: the hook
// ends in a jump to the runtime's entry, so that the runtime unwinds from the thrower's frame
// with no frame of the hook's in between, as fast as a throw without the hook.
namespace __cxxabiv1 {
extern "C" void __cxa_throw(void* object, std::type_info* type, void (*destructor)(void*));
}

// The raise hook: defined in the program, it takes the place of the C++ runtime's entry for
// every throw of the process (the runtime's own throws included), records the throw and goes
// on into the runtime.
extern "C" void __cxxabiv1::__cxa_throw(void* object, std::type_info* type,
                                        void (*destructor)(void*)) {
    recordThrow(object, type, destructor,
                reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)),
                __builtin_frame_address(0));
    runtimeThrow()(object, type, destructor);
}
