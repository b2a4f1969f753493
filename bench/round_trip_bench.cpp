// A grid point through its text, the full way against the fast path: on
// independent grid-like values (throughput), and along a chain as the table
// run walks it, each step waiting for the one before (latency).
#include <benchmark/benchmark.h>

#include <vector>

#include "convert/round_trip.h"

namespace {

using talpo::RealScan;

constexpr int point_count = 10000000;
constexpr double step = -(-6.0 / point_count);

// The raw points b + h of a chain at 10^7 points, a few thousand from each of
// its start, its middle and near its end.
const std::vector<double>& grid_values() {
    static const std::vector<double> values = [] {
        std::vector<double> v;
        for (const double start : {-6.0, -3.0, -0.7, -0.002}) {
            double b = talpo::round_through_text(start).value;
            for (int i = 0; i < 2048; ++i) {
                v.push_back(b + step);
                b = talpo::round_through_text(b + step).value;
            }
        }
        return v;
    }();
    return values;
}

template <RealScan (*RoundTrip)(double)>
void BM_grid_values(benchmark::State& state) {
    const auto& values = grid_values();
    for (auto _ : state) {
        for (const double v : values) {
            RealScan r = RoundTrip(v);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(values.size()));
}
BENCHMARK(BM_grid_values<talpo::round_through_text>)->Name("BM_grid_values/full");
BENCHMARK(BM_grid_values<talpo::fast_round_through_text>)->Name("BM_grid_values/fast");

template <RealScan (*RoundTrip)(double)>
void BM_grid_chain(benchmark::State& state) {
    double b = -6.0;
    int64_t steps = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1024; ++i) b = RoundTrip(b + step).value;
        if (b > -0.01) b = -6.0;
        steps += 1024;
    }
    benchmark::DoNotOptimize(b);
    state.SetItemsProcessed(steps);
}
BENCHMARK(BM_grid_chain<talpo::round_through_text>)->Name("BM_grid_chain/full");
BENCHMARK(BM_grid_chain<talpo::fast_round_through_text>)->Name("BM_grid_chain/fast");

}  // namespace
