#pragma once

#include "RatioGoal.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// The time of one benchmark as a multiple of another's, its baseline from the same run; a goal
// above 0 is the largest ratio that meets it.
struct BenchRatio {
    std::string measured;
    std::string baseline;
    double goal = 0;
};

// Runs the registered benchmarks and then prints, for each pair, the time of the first as a
// multiple of the time of the second.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios(const std::vector<BenchRatio>& ratios) const {
        for (const BenchRatio& r : ratios) {
            const auto m = times_.find(r.measured);
            const auto b = times_.find(r.baseline);
            if (m != times_.end() && b != times_.end() && b->second > 0) {
                printRatio(r.measured, r.baseline, m->second / b->second, r.goal);
            }
        }
    }

private:
    std::map<std::string, double> times_;
};

// A baseline: copies `bytes` from one buffer to another in every iteration.
inline void copyBytesEachIteration(benchmark::State& state, std::size_t bytes) {
    std::vector<char> from(bytes, 1), to(bytes, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

inline int runWithRatios(int argc, char** argv, const std::vector<BenchRatio>& ratios) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(ratios);
    benchmark::Shutdown();
    return 0;
}
