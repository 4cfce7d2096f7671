// Every figure is measured over repeats and reported as min / median / max (with Google
// Benchmark's mean and spread): on a shared machine one run is not a figure.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "BenchSpread.h"

namespace vz::bench {

/// For BENCHMARK(...)->Apply(vz::bench::Repeat): kRepeats runs, only the aggregates printed.
inline void Repeat(benchmark::internal::Benchmark* b) {
    b->Repetitions(kRepeats)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics(
            "min",
            [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) {
            return *std::max_element(v.begin(), v.end());
        });
}

}  // namespace vz::bench
