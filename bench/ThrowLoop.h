#pragma once

#include <chrono>

// An int thrown by a function and caught by its caller, `throws` times; nanoseconds per throw.
__attribute__((noinline)) inline void throwValue(int value) {
    throw value;
}

inline double nanosecondsPerThrow(int throws) {
    volatile int sink = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < throws; ++i) {
        try {
            throwValue(i);
        } catch (int caught) {
            sink = caught;
        }
    }
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / throws;
}
