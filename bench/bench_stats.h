// The figures every benchmark reports of a series of timings.
#pragma once

#include <algorithm>
#include <vector>

struct Stats {
    double median = 0;
    double worst = 0;
    double rare = 0;  // the value only one in a thousand exceeds
};

inline Stats stats(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.back(), values[values.size() * 999 / 1000]};
}
