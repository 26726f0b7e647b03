#include "crashreport/RaiseRecord.h"

#include <cxxabi.h>
#include <dlfcn.h>

namespace {

thread_local TRaiseRecord latestRaise;

using ThrowFunction = void (*)(void*, std::type_info*, void (*)(void*));

ThrowFunction runtimeThrow() {
    static const auto function = reinterpret_cast<ThrowFunction>(::dlsym(RTLD_NEXT, "__cxa_throw"));
    return function;
}

} // namespace

void RecordRaise(const TRaiseRecord& raise) {
    latestRaise = raise;
}

TRaiseRecord GetRaisedException(void* object, std::uintptr_t address) {
    TRaiseRecord result{object, nullptr, address};
    if (!result.object) {
        result.object = latestRaise.object;
    }
    if (result.address == 0) {
        result.address = latestRaise.address;
    }
    if (result.object && result.object == latestRaise.object) {
        result.type = latestRaise.type;
    }
    return result;
}

// The raise hook: defined in the program, it takes the place of the C++ runtime's entry for
// every throw of the process (the runtime's own throws included), records the throw and goes
// on into the runtime.
extern "C" void __cxxabiv1::__cxa_throw(void* object, std::type_info* type,
                                        void (*destructor)(void*)) {
    RecordRaise({object, type, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0))});
    runtimeThrow()(object, type, destructor);
    __builtin_unreachable();
}
