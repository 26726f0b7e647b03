#pragma once

#include <cstdio>
#include <string>

// Prints a ratio and, when it has one, its goal and whether it was met.
inline void printRatio(const std::string& measured, const std::string& baseline, double ratio,
                       double goal) {
    std::printf("ratio %-45s / %-30s = %.2f", measured.c_str(), baseline.c_str(), ratio);
    if (goal > 0) {
        std::printf("  (goal at most %.2f: %s)", goal, ratio <= goal ? "met" : "NOT met");
    }
    std::printf("\n");
}
