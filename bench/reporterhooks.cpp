// What the crash reporter's hooks cost while nothing fails: a thread made and joined through
// the program's pthread_create wrapper against the system's call, and a throw caught through
// the raise hook (no hidden-exception handler listening: it keeps the throw and its site's
// return addresses) against the same throw in a program built without the reporter and
// without the unwinder library. The thread hooks bring the raise hook along (a thread's
// escaping exception goes to the handling, which reads what the hook records).
#include "BenchMedian.h"
#include "BenchRatio.h"
#include "ThrowLoop.h"
#include "crashreport/capture/ThreadHooks.h"

#include <cstdio>
#include <dlfcn.h>
#include <pthread.h>
#include <string>
#include <vector>

namespace {

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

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

constexpr int throwsPerRound = 100000;
constexpr int throwRounds = 9;

// Nanoseconds per throw in the plain program, run as a process of its own.
double plainProgramThrow() {
    const std::string command = std::string(PLAIN_THROW) + " " + std::to_string(throwsPerRound);
    FILE* output = popen(command.c_str(), "r");
    double nanoseconds = -1;
    if (output == nullptr || std::fscanf(output, "%lf", &nanoseconds) != 1) {
        nanoseconds = -1;
    }
    if (output != nullptr) {
        pclose(output);
    }
    return nanoseconds;
}

// Throws here, through the raise hook, and in the plain program, in turns; their medians.
void compareThrows() {
    std::vector<double> hooked, plain;
    for (int round = 0; round < throwRounds; ++round) {
        hooked.push_back(nanosecondsPerThrow(throwsPerRound));
        plain.push_back(plainProgramThrow());
    }
    const double hookedMedian = median(hooked);
    const double plainMedian = median(plain);
    std::printf("throw caught by its caller: %.0f ns through the raise hook, %.0f ns in a program "
                "without the reporter (medians of %d rounds)\n",
                hookedMedian, plainMedian, throwRounds);
    if (plainMedian > 0) {
        printRatio("throw through the raise hook", "plain program's throw",
                   hookedMedian / plainMedian, 1.5);
    }
}

} // namespace

int main(int argc, char** argv) {
    runWithRatios(
        argc, argv,
        {{"BM_ThreadsThroughWrapper/iterations:3", "BM_ThreadsSystemCall/iterations:3", 1.5}});
    compareThrows();
}
