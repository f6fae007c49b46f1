#pragma once

#include <algorithm>
#include <vector>

// The median of the runs of a whole-process benchmark.
inline double median(std::vector<double> values) {
    std::ranges::sort(values);
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
