#include "engine/ParallelWork.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace {

constexpr int maxThreads = 4;

} // namespace

int threadsFor(std::int64_t work, std::int64_t perThread) {
    // The count is read from the system on each call: once is enough, a brush step asks for it.
    static const int available =
        std::clamp(int(std::thread::hardware_concurrency()), 1, maxThreads);
    return int(std::clamp<std::int64_t>(work / std::max<std::int64_t>(perThread, 1), 1, available));
}

void runInParts(int threads, const std::function<void(int)>& part) {
    std::vector<std::jthread> helpers;
    for (int t = 1; t < threads; ++t) {
        helpers.emplace_back(part, t);
    }
    part(0);
}
