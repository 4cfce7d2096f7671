// Every figure is measured over repeats and reported as min / median / max (with Google
// Benchmark's mean and spread): on a shared machine one run is not a figure.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace vz::bench {

inline constexpr int kRepeats = 5;

/// For BENCHMARK(...)->Apply(vz::bench::Repeat): kRepeats runs, only the aggregates printed.
inline void Repeat(benchmark::internal::Benchmark* b) {
    b->Repetitions(kRepeats)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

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
