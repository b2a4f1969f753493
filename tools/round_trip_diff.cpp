// Compares fast_round_through_text with the full round trip, on every core:
//   round_trip_diff [grid steps] [random values] [threads]
// (defaults 10^9, 10^9, one thread per core).
//
// Grid: chains b = round_through_text(b + h) with h = -(-6 / N) for many point
// counts N, as the table run walks them. Chains up to 2^24 points are walked
// whole; longer ones in slices of 2^20 steps, the first from -6 and the others
// from -6 + i * h rounded through its text, so the slices walk the same steps
// through the same neighbourhoods as the whole chain would.
//
// Random: doubles in [-6, 0], uniform in value, uniform in their bits down to
// 2^-14, and decimal ties of the written digits with their neighbours; and a
// quarter as many beyond, uniform in their bits over 2^-30 to 10^6, either sign.
//
// Prints the counts, the hand-overs to the full path (outside the fast path's
// domain, and inside it near a tie), every difference (at most ten of them in
// full) and the time; exits 1 if there is a difference.
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "convert/round_trip.h"

namespace {

using talpo::RealScan;

struct Tally {
    uint64_t count = 0;
    uint64_t handed_over = 0;
    uint64_t outside = 0;  // handed over as outside the fast path's domain
    uint64_t differences = 0;

    void add(const Tally& t) {
        count += t.count;
        handed_over += t.handed_over;
        outside += t.outside;
        differences += t.differences;
    }
};

std::mutex report_lock;
int reported = 0;

// Returns the full path's result, which the chain goes on from.
inline RealScan compare(double v, Tally& t) {
    const RealScan full = talpo::round_through_text(v);
    const std::optional<RealScan> fast = talpo::try_fast_round_through_text(v);
    ++t.count;
    if (!fast) {
        ++t.handed_over;
        const double a = std::fabs(v);
        t.outside += !(a < 0x1p-1022 || (a >= 0x1p-11 && a < 8.0));
    } else if (fast->status != full.status ||
               std::bit_cast<uint64_t>(fast->value) != std::bit_cast<uint64_t>(full.value)) {
        ++t.differences;
        const std::lock_guard<std::mutex> hold(report_lock);
        if (reported++ < 10) {
            std::printf("DIFFERENCE %a: full %d %a, fast %d %a\n", v, int(full.status), full.value,
                        int(fast->status), fast->value);
        }
    }
    return full;
}

uint64_t splitmix(uint64_t& state) {
    uint64_t z = (state += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
}

struct Slice {
    int32_t points;
    int64_t first;  // the index of the step the slice begins with
    int64_t steps;
};

constexpr int64_t whole_chain_limit = int64_t(1) << 24;
constexpr int64_t slice_steps = int64_t(1) << 20;

std::vector<int32_t> point_counts() {
    std::vector<int32_t> counts;
    for (int32_t n = 1; n <= 3000; ++n) counts.push_back(n);
    for (int k = 12; k <= 30; ++k) counts.push_back(int32_t(1) << k);
    for (int32_t p = 10000; p <= 1000000000; p *= 10) {
        for (const int32_t f : {1, 3, 6}) {
            if (int64_t(f) * p <= INT32_MAX) counts.push_back(f * p);
        }
    }
    for (const int32_t prime : {7919, 65521, 104729, 999983, 1299709, 15485863, 32452843, 49979687,
                                67867967, 86028121, 100000007, 179424673, 268435399, 536870909,
                                982451653, 1000000007, 1073741789, 2147483647}) {
        counts.push_back(prime);
    }
    uint64_t state = 14;
    for (int i = 0; i < 24; ++i) counts.push_back(int32_t(splitmix(state) % uint64_t(INT32_MAX - (1 << 20)) + (1 << 20)));
    counts.push_back(INT32_MAX - 1);
    std::sort(counts.begin(), counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    return counts;
}

// Whole chains, then slices of the long ones, spread evenly over each chain,
// as many per chain as the number of steps asked for needs.
std::vector<Slice> grid_slices(int64_t wanted, const std::vector<int32_t>& counts) {
    std::vector<Slice> slices;
    int64_t whole = 0, long_chains = 0;
    for (const int32_t n : counts) {
        if (n <= whole_chain_limit) {
            slices.push_back({n, 0, n});
            whole += n;
        } else {
            ++long_chains;
        }
    }
    const int64_t left = std::max<int64_t>(wanted - whole, 0);
    const int64_t per_chain = std::max<int64_t>(2, (left / long_chains + slice_steps - 1) / slice_steps);
    for (const int32_t n : counts) {
        if (n <= whole_chain_limit) continue;
        for (int64_t i = 0; i < per_chain; ++i) {
            const int64_t first = i == per_chain - 1 ? n - slice_steps : (n - slice_steps) / (per_chain - 1) * i;
            slices.push_back({n, first, slice_steps});
        }
    }
    // The longest first, so no core is left with a long one at the end.
    std::stable_sort(slices.begin(), slices.end(), [](const Slice& a, const Slice& b) { return a.steps > b.steps; });
    return slices;
}

Tally walk(const Slice& s) {
    Tally t;
    const double h = -(-6.0 / double(s.points));
    double b = -6.0;
    if (s.first > 0) b = talpo::round_through_text(-6.0 + double(s.first) * h).value;
    for (int64_t i = 0; i < s.steps; ++i) b = compare(b + h, t).value;
    return t;
}

enum Kind { uniform_value, uniform_bits, ties, beyond, kinds };
const char* const kind_names[kinds] = {"uniform in value, [-6, 0]", "uniform in bits, [-6, -2^-14]",
                                       "decimal ties and neighbours", "beyond: bits in [2^-30, 1e6], +-"};

double draw(Kind kind, uint64_t& state) {
    const uint64_t u = splitmix(state);
    switch (kind) {
        case uniform_value:
            return -6.0 * double(u >> 11) * 0x1p-53;
        case uniform_bits: {
            const uint64_t low = std::bit_cast<uint64_t>(0x1p-14), high = std::bit_cast<uint64_t>(6.0);
            return -std::bit_cast<double>(low + u % (high - low + 1));
        }
        case ties: {
            // An odd multiple of 2^-16 from 1 to 6, or of 2^-17 below 1, ends in
            // a 5 right after the last digit written; then up to 3 steps away.
            const bool above_one = (u & 1) != 0;
            const uint64_t odd = 2 * ((u >> 8) % (above_one ? 163840 : 65536)) + 1;
            const double tie = above_one ? double(65536 + odd) * 0x1p-16 : double(odd) * 0x1p-17;
            const int64_t step = int64_t((u >> 1) % 7) - 3;
            return -std::bit_cast<double>(std::bit_cast<uint64_t>(tie) + uint64_t(step));
        }
        default: {
            const uint64_t low = std::bit_cast<uint64_t>(0x1p-30), high = std::bit_cast<uint64_t>(1e6);
            return std::bit_cast<double>((low + (u >> 1) % (high - low)) | u << 63);
        }
    }
}

struct Batch {
    Kind kind;
    uint64_t seed;
    int64_t count;
};

Tally run_batch(const Batch& b) {
    Tally t;
    uint64_t state = b.seed;
    for (int64_t i = 0; i < b.count; ++i) compare(draw(b.kind, state), t);
    return t;
}

// Runs every job on `threads` threads, the tallies summed per group.
template <class Job, class Run, class Group>
std::vector<Tally> run_all(const std::vector<Job>& jobs, unsigned threads, size_t groups, Run run,
                           Group group) {
    std::atomic<size_t> next{0};
    std::vector<std::vector<Tally>> per_thread(threads, std::vector<Tally>(groups));
    std::vector<std::thread> pool;
    for (unsigned k = 0; k < threads; ++k) {
        pool.emplace_back([&, k] {
            for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
                per_thread[k][group(jobs[i])].add(run(jobs[i]));
            }
        });
    }
    for (std::thread& t : pool) t.join();
    std::vector<Tally> total(groups);
    for (const auto& tallies : per_thread) {
        for (size_t g = 0; g < groups; ++g) total[g].add(tallies[g]);
    }
    return total;
}

double percent(uint64_t part, uint64_t whole) { return whole ? 100.0 * double(part) / double(whole) : 0.0; }

// The hand-overs inside the domain, as a share of the values inside it.
void print(const char* what, const Tally& t) {
    const uint64_t inside = t.count - t.outside, near_ties = t.handed_over - t.outside;
    std::printf("  %-36s %11" PRIu64 " values, %" PRIu64 " differences; handed over %" PRIu64
                " outside the domain (%.2f %%), %" PRIu64 " inside (%.4f %% of %" PRIu64 ")\n",
                what, t.count, t.differences, t.outside, percent(t.outside, t.count), near_ties,
                percent(near_ties, inside), inside);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int64_t grid_steps = argc > 1 ? std::atoll(argv[1]) : 1000000000;
    const int64_t random_count = argc > 2 ? std::atoll(argv[2]) : 1000000000;
    const unsigned threads = argc > 3 ? unsigned(std::atoi(argv[3])) : std::max(1u, std::thread::hardware_concurrency());
    const auto start = std::chrono::steady_clock::now();

    const std::vector<int32_t> counts = point_counts();
    const std::vector<Slice> slices = grid_slices(grid_steps, counts);
    const std::vector<Tally> grid = run_all(slices, threads, 2, walk, [](const Slice& s) {
        return size_t(s.points > whole_chain_limit);
    });
    const double grid_time = seconds_since(start);
    std::printf("grid: %zu point counts (1 to 3000, powers of two, primes, others, up to %d), %zu chains or slices, %.1f s\n",
                counts.size(), counts.back(), slices.size(), grid_time);
    print("whole chains", grid[0]);
    print("slices of chains above 2^24 points", grid[1]);
    Tally all;
    for (const Tally& t : grid) all.add(t);
    print("all grid steps", all);

    std::vector<Batch> batches;
    const int64_t batch = int64_t(1) << 22;
    uint64_t seed = 1;
    const auto add_batches = [&](Kind kind, int64_t count) {
        for (int64_t left = count; left > 0; left -= batch) batches.push_back({kind, seed++ * 0x5851f42d4c957f2d, std::min(left, batch)});
    };
    add_batches(uniform_value, random_count / 2);
    add_batches(uniform_bits, random_count / 8 * 3);
    add_batches(ties, random_count - random_count / 2 - random_count / 8 * 3);
    add_batches(beyond, random_count / 4);
    const auto random_start = std::chrono::steady_clock::now();
    const std::vector<Tally> random = run_all(batches, threads, kinds, run_batch, [](const Batch& b) {
        return size_t(b.kind);
    });
    std::printf("random: %.1f s\n", seconds_since(random_start));
    Tally in_domain;
    for (int k = 0; k < kinds; ++k) {
        print(kind_names[k], random[size_t(k)]);
        if (k != beyond) in_domain.add(random[size_t(k)]);
        all.add(random[size_t(k)]);
    }
    print("random in [-6, 0]", in_domain);
    std::printf("total: %" PRIu64 " values, %" PRIu64 " differences, %u threads, %.1f s\n", all.count,
                all.differences, threads, seconds_since(start));
    return all.differences == 0 ? 0 : 1;
}
