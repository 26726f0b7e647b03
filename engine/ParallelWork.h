#pragma once

#include <cstdint>
#include <functional>

// How many threads share `work` units when each should get at least `perThread` of them: one
// for small work, never more than four (the editor shares the machine).
int threadsFor(std::int64_t work, std::int64_t perThread);

// Runs part(t) for t = 0 .. threads − 1, part 0 on the calling thread, and returns when all
// have ended. Parts must not touch the same data or any widget.
void runInParts(int threads, const std::function<void(int)>& part);
