// Naming code addresses through this program's debug map against addr2line answering the same
// addresses; loading the map against reading the program file once; tracing every thread of a
// process with 20 threads of 30 frames.
#include "BenchRatio.h"
#include "crashreport/toolkit/maps/MapFile.h"
#include "crashreport/toolkit/process/ModuleInfo.h"
#include "crashreport/toolkit/stack/StackTracer.h"
#include "crashreport/toolkit/stack/ThreadStacks.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::size_t kLookups = 100000;

// The addresses are built once, on the first call, and shared by BM_MapLookups and BM_Addr2line,
// so both resolve the same set. The fixed seed 11 gives the same addresses on every run. Each
// address is drawn uniformly from codeStart() to codeEnd() - 1, so it lies inside the map's code
// range.
const std::vector<std::uintptr_t>& sampleAddresses() {
    static const std::vector<std::uintptr_t> addresses = [] {
        const TMapFilePtr map = FindMapFile(0);
        std::mt19937_64 random(11);
        std::uniform_int_distribution<std::uintptr_t> in(map->codeStart(), map->codeEnd() - 1);
        std::vector<std::uintptr_t> a(kLookups);
        for (std::uintptr_t& address : a) {
            address = in(random);
        }
        return a;
    }();
    return addresses;
}

void BM_MapLookups(benchmark::State& state) {
    const TMapFilePtr map = FindMapFile(0);
    // Each sampled address gets three lookups: public, segment and line. Adding their name lengths
    // and FindLine's result into `named`, which goes to DoNotOptimize, keeps every lookup's result
    // in use.
    for (auto _ : state) {
        std::size_t named = 0;
        for (const std::uintptr_t a : sampleAddresses()) {
            std::uintptr_t next = 0;
            const TMfPublic p = map->FindPublic(a);
            const TMfSegment s = map->FindSegment(true, a);
            named +=
                p.name.size() + s.name.size() + static_cast<std::size_t>(map->FindLine(a, next));
        }
        benchmark::DoNotOptimize(named);
    }
}
BENCHMARK(BM_MapLookups)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Addr2line(benchmark::State& state) {
    const TModuleInfo self = MainProgramModule();
    // mkstemp replaces the XXXXXX and creates the file. Its descriptor stays open until the end,
    // while the ofstream below reopens the file by name to write it.
    char list[] = "/tmp/bench_debugmap_XXXXXX";
    const int fd = ::mkstemp(list);
    {
        std::ofstream out(list);
        for (const std::uintptr_t a : sampleAddresses()) {
            // Each address goes out in hex with a 0x prefix, as its offset from self.handle,
            // because addr2line is pointed at the program file and not at this process.
            out << std::hex << "0x" << a - self.handle << "\n";
        }
    }
    // The file name is single-quoted for the shell. The output goes to /dev/null, so an iteration
    // costs addr2line's start-up plus its lookups.
    const std::string command =
        "addr2line -f -C -e '" + self.fileName + "' < " + list + " > /dev/null";
    for (auto _ : state) {
        // A non-zero exit marks the benchmark as failed, but the loop still runs the remaining
        // iterations.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("addr2line failed");
        }
    }
    ::close(fd);
    ::unlink(list);
}
// Only two iterations, because each one is a full addr2line run over all kLookups addresses.
BENCHMARK(BM_Addr2line)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_MapLoad(benchmark::State& state) {
    const TModuleInfo self = MainProgramModule();
    for (auto _ : state) {
        // The map is rebuilt from the program file on every iteration. BM_ReadProgramFile is its
        // baseline in main.
        const TMapFile map(true, self.fileName, self.start, false, false);
        benchmark::DoNotOptimize(map.publics().size());
    }
}
BENCHMARK(BM_MapLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadProgramFile(benchmark::State& state) {
    const std::string path = MainProgramModule().fileName;
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        benchmark::DoNotOptimize(bytes.size());
    }
}
BENCHMARK(BM_ReadProgramFile)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kThreads = 20;
constexpr int kDepth = 30;

// The gate keeps the descend threads parked at their deepest frame until BM_TraceAllThreads sets
// `open`. `waiting` counts the threads that have reached the bottom.
std::mutex gate;
std::condition_variable opened;
bool open = false;
std::atomic<int> waiting{0};

// noinline makes every level a real stack frame. The empty asm after the call leaves work behind
// it, so the recursion cannot become a jump, and each thread holds at least kDepth + 1 frames
// while it waits.
__attribute__((noinline)) void descend(int depth) {
    if (depth > 0) {
        descend(depth - 1);
    } else {
        ++waiting;
        std::unique_lock lock(gate);
        opened.wait(lock, [] { return open; });
    }
    asm volatile("" ::: "memory");
}

void BM_TraceAllThreads(benchmark::State& state) {
    // The globals are reset because the benchmark function can run more than once in a process.
    open = false;
    waiting = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back(descend, kDepth);
    }
    // Tracing starts only after all kThreads threads have counted themselves in, checked every
    // millisecond.
    while (waiting < kThreads) {
        usleep(1000);
    }
    std::size_t traced = 0;
    for (auto _ : state) {
        const auto captures = ParkThreads({});
        ReleaseParkedThreads();
        for (const TThreadCapture& capture : captures) {
            TTraceResult result;
            TraceCapturedThread(capture, {}, result);
            // A capture counts only if it has more than kDepth frames and its trace produced
            // items, which the parked descend threads are expected to meet.
            traced += capture.frameCount > kDepth && !result.items.empty() ? 1 : 0;
        }
    }
    // The average number of traced threads per iteration, which is 20 when every parked thread is
    // traced each time.
    state.counters["threads"] =
        static_cast<double>(traced) / static_cast<double>(state.iterations());
    // kIsRate with kInvert reports seconds per traced thread rather than threads per second.
    state.counters["per thread"] = benchmark::Counter(
        static_cast<double>(traced), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    {
        // `open` is set under the lock, so a thread between its predicate check and its wait
        // cannot miss the notify_all. Without that it could block forever, and the join would
        // hang.
        const std::lock_guard lock(gate);
        open = true;
    }
    opened.notify_all();
    for (std::thread& t : threads) {
        t.join();
    }
}
BENCHMARK(BM_TraceAllThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Each pair is a measured benchmark and its baseline, by the names that Google Benchmark gives
// them.
int main(int argc, char** argv) {
    return runWithRatios(argc, argv,
                         {{"BM_Addr2line/iterations:2/real_time", "BM_MapLookups/real_time"},
                          {"BM_MapLoad/real_time", "BM_ReadProgramFile/real_time"}});
}
