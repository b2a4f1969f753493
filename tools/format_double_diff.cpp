// format_double against format_double_reference over many doubles, on every
// core: random bit patterns over the whole range, and the magnitudes tables
// hold (grid points in [-6, 0], integrals in [0, 1], scales up to e^36 and
// their products, everything in [1e-20, 1e20]), exact binary ties, and the
// doubles next to decimal rounding boundaries. Prints the counts per kind and
// every difference (up to a limit); exits 1 if there is any.
//
//   format_double_diff [count [threads [seed]]]     count defaults to 10^9
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "convert/format_double.h"
#include "convert/format_double_reference.h"

namespace {

struct Rng {  // splitmix64: small, fast, and enough for spreading samples
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9e3779b97f4a7c15);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
        z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
        return z ^ (z >> 31);
    }
    double unit() { return double(next() >> 11) * 0x1p-53; }  // [0, 1)
};

enum Kind { any_bits, decades_20, grid, integral, scale, binary_tie, boundary, kind_count };
constexpr const char* kind_names[kind_count] = {
    "random bit patterns", "[1e-20, 1e20] by binade", "[-6, 0]", "[0, 1]",
    "e^(b^2) and products", "exact binary ties", "near decimal boundaries",
};

double powers10[41];  // 10^-20 .. 10^20

// The double of kind k for this draw.
double sample(Kind k, Rng& r) {
    const uint64_t bits = r.next();
    switch (k) {
        case any_bits:
            return std::bit_cast<double>(bits);
        case decades_20: {
            // Every binade from 2^-67 to 2^66, random significand and sign.
            const uint64_t exponent = uint64_t(1023 - 67 + int(r.next() % 134));
            return std::bit_cast<double>((bits & 0x800fffffffffffff) | exponent << 52);
        }
        case grid: {
            // A grid point of a table with a random point count, as the run
            // steps to it, or any value of [-6, 0].
            if (bits & 1) return -6.0 * r.unit();
            const uint64_t points = 1 + r.next() % 10000000;
            const double h = -(-6.0 / double(points));
            return -6.0 + double(r.next() % (points + 1)) * h;
        }
        case integral: {
            // Uniform in [0, 1], or log-uniform down to 1e-17 (the tail).
            if (bits & 1) return r.unit();
            return std::exp(-39.0 * r.unit());
        }
        case scale: {
            const double b = -6.0 * r.unit();
            const double e = std::exp(b * b);  // up to e^36
            switch (bits % 4) {
                case 0: return e;
                case 1: return e * r.unit();
                case 2: return 0.5 * std::erfc(-b) * e;
                default: return e * std::exp(-39.0 * r.unit());
            }
        }
        case binary_tie: {
            // Few significant bits: the block steps' roundings meet exact
            // ties, and decimal ties are exact (1 + j 2^-16, M + 1/2).
            const int shift = int(r.next() % 60);
            const double m = double(r.next() >> (11 + r.next() % 50));
            const double v = std::ldexp(m, shift - 40);
            return (bits & 1) ? -v : v;
        }
        default: {
            // (M + 1/2) 10^k for a 16-digit M, k in [-20, 20], and its
            // neighbours: the digit after the sixteenth is 4 or 5, or a
            // carry runs through nines.
            const uint64_t m = (bits & 7) == 0 ? 9999999999999999 : 1000000000000000 + r.next() % 9000000000000000;
            const int decade = int(r.next() % 41);
            const double t = (double(m) + 0.5) * powers10[decade];  // near the boundary, not on it
            const int64_t step = int64_t(r.next() % 5) - 2;
            return std::bit_cast<double>(uint64_t(int64_t(std::bit_cast<uint64_t>(t)) + step));
        }
    }
}

struct Totals {
    uint64_t count[kind_count] = {};
    uint64_t differences = 0;
};

std::mutex report_lock;
std::atomic<uint64_t> reported{0};

void run(uint64_t seed, uint64_t count, Totals& totals) {
    Rng r{seed};
    for (uint64_t i = 0; i < count; ++i) {
        // Three tenths random bit patterns, the rest where tables live.
        const uint64_t pick = r.next() % 20;
        const Kind k = pick < 6    ? any_bits
                       : pick < 8  ? decades_20
                       : pick < 11 ? grid
                       : pick < 13 ? integral
                       : pick < 15 ? scale
                       : pick < 17 ? binary_tie
                                   : boundary;
        const double v = sample(k, r);
        ++totals.count[k];
        const talpo::DoubleField fast = talpo::format_double(v);
        const talpo::DoubleField reference = talpo::format_double_reference(v);
        if (fast != reference) {
            ++totals.differences;
            if (reported.fetch_add(1) < 20) {
                const std::lock_guard<std::mutex> hold(report_lock);
                std::printf("difference at %016" PRIx64 " (%s): \"%.25s\" instead of \"%.25s\"\n",
                            std::bit_cast<uint64_t>(v), kind_names[k], fast.data(), reference.data());
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000000;
    unsigned threads = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 0;
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    const uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 20260101;
    for (int k = 0; k <= 40; ++k) powers10[k] = std::pow(10.0, k - 20);

    const auto start = std::chrono::steady_clock::now();
    std::vector<Totals> totals(threads);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        const uint64_t share = count / threads + (t < count % threads ? 1 : 0);
        workers.emplace_back(run, seed * 1000003 + t, share, std::ref(totals[t]));
    }
    for (std::thread& w : workers) w.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    Totals sum;
    for (const Totals& t : totals) {
        for (int k = 0; k < kind_count; ++k) sum.count[k] += t.count[k];
        sum.differences += t.differences;
    }
    uint64_t all = 0;
    for (int k = 0; k < kind_count; ++k) {
        std::printf("%-26s %14" PRIu64 "\n", kind_names[k], sum.count[k]);
        all += sum.count[k];
    }
    std::printf("%-26s %14" PRIu64 "\n%-26s %14" PRIu64 "\n", "doubles", all, "differences",
                sum.differences);
    std::printf("%u threads, %.1f s, seed %" PRIu64 "\n", threads, seconds, seed);
    return sum.differences == 0 ? 0 : 1;
}
