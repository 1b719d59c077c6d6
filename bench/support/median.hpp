#pragma once
// The statistic every bench reports: the median of its rounds.

#include <algorithm>
#include <vector>

namespace orvane::bench {

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace orvane::bench
