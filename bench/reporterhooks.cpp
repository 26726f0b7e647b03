// What the crash reporter's hooks cost while nothing fails: a thread made and joined through
// the program's pthread_create wrapper against the system's call, and a throw caught through
// the raise hook (no hidden-exception handler listening: it keeps the throw and its site's
// return addresses) against the runtime's own throw. The thread hooks bring the raise hook
// along (a thread's escaping exception goes to the handling, which reads what the hook records).
#include "BenchRatio.h"
#include "crashreport/capture/ThreadHooks.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <pthread.h>
#include <typeinfo>

namespace {

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
using ThrowFunction = void (*)(void*, std::type_info*, void (*)(void*));

void* nothing(void*) {
    return nullptr;
}

void makeThreads(benchmark::State& state, CreateFunction create) {
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            pthread_t thread;
            create(&thread, nullptr, nothing, nullptr);
            pthread_join(thread, nullptr);
        }
    }
}

void BM_ThreadsThroughWrapper(benchmark::State& state) {
    InstallThreadHooks();
    makeThreads(state, pthread_create);
    RemoveThreadHooks();
}
BENCHMARK(BM_ThreadsThroughWrapper)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ThreadsSystemCall(benchmark::State& state) {
    makeThreads(state, reinterpret_cast<CreateFunction>(dlsym(RTLD_NEXT, "pthread_create")));
}
BENCHMARK(BM_ThreadsSystemCall)->Unit(benchmark::kMillisecond)->Iterations(3);

__attribute__((noinline)) void throwThroughHook(int value) {
    throw value;
}

// The same throw handed straight to the runtime, past the hook.
__attribute__((noinline)) void throwPastHook(int value) {
    static const auto runtimeThrow =
        reinterpret_cast<ThrowFunction>(dlsym(RTLD_NEXT, "__cxa_throw"));
    void* object = __cxxabiv1::__cxa_allocate_exception(sizeof(int));
    *static_cast<int*>(object) = value;
    runtimeThrow(object, const_cast<std::type_info*>(&typeid(int)), nullptr);
}

void BM_ThrowWithRaiseHook(benchmark::State& state) {
    for (auto _ : state) {
        try {
            throwThroughHook(1);
        } catch (int caught) {
            benchmark::DoNotOptimize(caught);
        }
    }
}
BENCHMARK(BM_ThrowWithRaiseHook);

void BM_ThrowWithoutRaiseHook(benchmark::State& state) {
    for (auto _ : state) {
        try {
            throwPastHook(1);
        } catch (int caught) {
            benchmark::DoNotOptimize(caught);
        }
    }
}
BENCHMARK(BM_ThrowWithoutRaiseHook);

} // namespace

int main(int argc, char** argv) {
    return runWithRatios(
        argc, argv,
        {{"BM_ThreadsThroughWrapper/iterations:3", "BM_ThreadsSystemCall/iterations:3", 1.5},
         {"BM_ThrowWithRaiseHook", "BM_ThrowWithoutRaiseHook", 1.5}});
}
