// The exponential and the panel quadrature beside the same work done with
// the C library's exp, over arguments like the table's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "extended/exp2m1.h"
#include "numbers/exponential.h"
#include "numbers/panel_quadrature.h"

namespace {

// The scale exponential(b * b) sees 0..36, the density -x^2 in -36..0.
std::vector<double> table_arguments() {
    // A fixed seed gives each benchmark that calls this the same arguments in the same order, run
    // after run.
    std::mt19937_64 rng(2024);
    // The size must stay a power of two, since the loops below wrap their index with a mask.
    std::vector<double> v(4096);
    for (size_t i = 0; i < v.size(); ++i) {
        // The shift keeps the top 53 bits, which a double holds exactly, so u lies in [0, 1)
        // without rounding.
        const double u = double(rng() >> 11) * 0x1p-53;
        // Even places are spread evenly over the range; odd ones are minus a square and so crowd
        // towards zero. A u of 0.5 gives -18 at an even place and -9 at an odd one.
        v[i] = (i % 2 == 0) ? -36.0 * u : -(6.0 * u) * (6.0 * u);
    }
    return v;
}

std::vector<double> fractions() {
    std::mt19937_64 rng(7);
    std::vector<double> v(4096);
    // Subtracting 0.5 moves the range to [-0.5, 0.5), both signs being equally likely.
    for (double& f : v) f = double(rng() >> 11) * 0x1p-53 - 0.5;
    return v;
}

void BM_exponential(benchmark::State& state) {
    // The arguments are built before the timed loop, so the generator's cost is not measured.
    const auto args = table_arguments();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(talpo::exponential(args[i]));
        // The mask replaces a division: after index 4095, 4096 & 4095 is 0.
        i = (i + 1) & (args.size() - 1);
    }
}
BENCHMARK(BM_exponential);

void BM_std_exp(benchmark::State& state) {
    const auto args = table_arguments();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::exp(args[i]));
        i = (i + 1) & (args.size() - 1);
    }
}
BENCHMARK(BM_std_exp);

void BM_exp2m1(benchmark::State& state) {
    const auto args = fractions();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(talpo::exp2m1(args[i]));
        i = (i + 1) & (args.size() - 1);
    }
}
BENCHMARK(BM_exp2m1);

// The panel rule pair written with std::exp, operation for operation.
double std_density(double x) { return std::exp(-(x * x)) * 0.5641895835477563; }
// Returns the mean of the six- and seven-node integrals and leaves out their difference. It makes
// thirteen density calls a panel, one at the centre and four in each of three passes.
double std_panel(double a, double b) {
    constexpr double x6[3] = {0.9324695142031521, 0.6612093864662645, 0.2386191860831969};
    constexpr double w6[3] = {0.1713244923791703, 0.3607615730481386, 0.4679139345726910};
    constexpr double x7[3] = {0.9491079123427585, 0.7415311855993943, 0.4058451513773972};
    constexpr double w7[3] = {0.1294849661688697, 0.2797053914892767, 0.3818300505051189};
    const double c = (a + b) * 0.5, h = (b - a) * 0.5;
    double s6 = 0.0, s7 = 0.4179591836734694 * std_density(c);
    for (int i = 0; i < 3; ++i) {
        double x = h * x6[i];
        s6 = (std_density(c + x) + std_density(c - x)) * w6[i] + s6;
        x = h * x7[i];
        s7 = (std_density(c + x) + std_density(c - x)) * w7[i] + s7;
    }
    return ((s6 + s7) * (b - a)) * 0.25;
}

void BM_panel_quadrature(benchmark::State& state) {
    double a = -6.0;
    const double h = 6.0 / 1000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(talpo::panel_quadrature(a, a + h));
        // The walk restarts at -6 before a would pass zero, so a panel's right end is at most h.
        // Each a depends on the last through additions only, not on the quadrature's result.
        a = a + h > 0.0 ? -6.0 : a + h;
    }
}
BENCHMARK(BM_panel_quadrature);

void BM_std_panel(benchmark::State& state) {
    double a = -6.0;
    // Step and restart match BM_panel_quadrature, so both are timed on the same panels.
    const double h = 6.0 / 1000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std_panel(a, a + h));
        a = a + h > 0.0 ? -6.0 : a + h;
    }
}
BENCHMARK(BM_std_panel);

}  // namespace
