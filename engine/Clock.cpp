/*
 * SteadyClock reads std::chrono::steady_clock in whole milliseconds since its epoch.
 */
#include "engine/Clock.h"

#include <chrono>

std::int64_t SteadyClock::nowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
