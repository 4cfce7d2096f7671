// Min, median and max of repeated figures, for the programs that are not Google Benchmarks.
#pragma once

#include <algorithm>
#include <vector>

namespace vz::bench {

inline constexpr int kRepeats = 5;

/// Min, median and max of figures gathered by hand (programs that are not Google Benchmarks).
struct Spread {
    double min = 0, median = 0, max = 0;
    int runs = 0;
};
inline Spread SpreadOf(std::vector<double> v) {
    Spread s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.runs = static_cast<int>(v.size());
    s.min = v.front();
    s.max = v.back();
    const size_t n = v.size();
    s.median = n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    return s;
}

}  // namespace vz::bench
