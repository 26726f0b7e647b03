#pragma once

#include <algorithm>
#include <vector>

// The middle value of a benchmark's runs; -1 when none was taken.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}
