// 2^f - 1 against MPFR's correctly rounded 2^f - 1 at 64 bits.
#include <gmp.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "extended/exp2m1.h"
#include "repetitions.h"

namespace talpo {
namespace {

using exp2m1_detail::Path;

struct Oracle {
    mpfr_t in, out;
    mpz_t z;
    Oracle() {
        mpfr_init2(in, 53);
        mpfr_init2(out, 64);
        mpz_init(z);
    }
    ~Oracle() {
        mpfr_clears(in, out, nullptr);
        mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);  // the caches of this thread
        mpz_clear(z);
    }
    Oracle(const Oracle&) = delete;
    Oracle& operator=(const Oracle&) = delete;

    Extended exp2m1(double f) {
        mpfr_set_d(in, f, MPFR_RNDN);
        mpfr_exp2m1(out, in, MPFR_RNDN);
        if (mpfr_zero_p(out)) return Extended::zero();
        const long e = mpfr_get_z_2exp(z, out);
        const bool negative = mpz_sgn(z) < 0;
        mpz_abs(z, z);
        uint64_t significand = 0;  // 64 bits, more than a long may hold
        mpz_export(&significand, nullptr, -1, sizeof significand, 0, 0, z);
        return Extended::make(negative, int32_t(e + 63), significand);
    }
};

bool same(const Extended& a, const Extended& b) {
    return a.kind == b.kind && a.negative == b.negative && a.exponent == b.exponent &&
           a.significand == b.significand;
}

std::string show(double f, const Extended& got, const Extended& want) {
    char text[200];
    std::snprintf(text, sizeof text, "f = %a: got %s%016llx e%d, want %s%016llx e%d", f,
                  got.negative ? "-" : "+", (unsigned long long)got.significand, got.exponent,
                  want.negative ? "-" : "+", (unsigned long long)want.significand, want.exponent);
    return text;
}

// Half the draws uniform in [-1/2, 1/2], half with a magnitude spread evenly
// over the exponents down to the subnormals.
double draw(std::mt19937_64& rng) {
    const uint64_t v = rng();
    if (v & 1) {
        return std::ldexp(double(int64_t(rng() >> 10) - (int64_t(1) << 53)), -54);
    }
    const int e = -1074 + int((v >> 1) % 1073);  // 2^e <= |f| < 2^(e+1), e <= -2
    uint64_t bits = (uint64_t(e + 1023) << 52) | (rng() >> 12);
    if (e < -1022) bits = (rng() >> (-1011 - e)) | uint64_t(1) << (e + 1074);  // subnormal
    if (v & 2) bits |= uint64_t(1) << 63;
    return std::bit_cast<double>(bits);
}

TEST(Exp2m1, MatchesOracleOnDenseRandomSample) {
    constexpr std::size_t threads = 8;
    constexpr int per_thread = test::draws(1'250'000);
    std::vector<int> failures(threads, 0);
    std::vector<std::string> first(threads);
    std::vector<std::thread> pool;
    for (std::size_t k = 0; k < threads; ++k) {
        pool.emplace_back([k, &failures, &first] {
            Oracle oracle;
            std::mt19937_64 rng(0x5eed0000u + unsigned(k));
            for (int i = 0; i < per_thread; ++i) {
                const double f = draw(rng);
                const Extended got = exp2m1(f);
                const Extended want = oracle.exp2m1(f);
                if (!same(got, want) && failures[k]++ == 0) first[k] = show(f, got, want);
            }
        });
    }
    for (auto& t : pool) t.join();
    for (std::size_t k = 0; k < threads; ++k) EXPECT_EQ(failures[k], 0) << first[k];
}

TEST(Exp2m1, MatchesOracleAtFixedPoints) {
    std::vector<double> cases = {0.5, -0.5, 0x1p-9, -0x1p-9, 0x1.0000000000001p-9,
                                 -0x1.0000000000001p-9, 0x1.fffffffffffffp-10,
                                 -0x1.fffffffffffffp-10, 0.25, -0.25, 0x1.fffffffffffffp-2,
                                 -0x1.fffffffffffffp-2, 1.0 / 256, -1.0 / 256, 3.0 / 512,
                                 -3.0 / 512, 0x1p-1074, -0x1p-1074, 0x1p-1022, -0x1p-1022,
                                 0x0.fffffffffffffp-1022, 0x1p-60, 0x1p-64, 0x1p-65, 0x1p-128,
                                 0x1p-192, 0x1p-200, -0x1p-200};
    // Fractions whose 1 + r lies within two units of 2^-64 of a midpoint
    // between doubles (found with MPFR): the exponential's double rounding
    // depends on the last bit of r here.
    for (const double f : {-0x1.cb303ea955f8p-2, 0x1.b39ccf052f4cp-2, 0x1.29db6bbe0d9p-3,
                           -0x1.1553e130731p-2, 0x1.987e4177c827p-2, -0x1.3577be9bf4ap-4,
                           -0x1.dab7367d10dcp-2, -0x1.041c028938ap-2, -0x1.5911c5114855p-2,
                           -0x1.c72b9531268cp-2, -0x1.9fa911989ep-8, -0x1.1b9eca6225a8p-2}) {
        cases.push_back(f);
    }
    for (int e = -1074; e <= -1; ++e) {  // every power of two, both signs
        cases.push_back(std::ldexp(1.0, e));
        cases.push_back(-std::ldexp(1.0, e));
    }
    for (int j = -128; j <= 128; ++j) {  // the table's own points and their neighbours
        const double p = j / 256.0;
        cases.push_back(p);
        cases.push_back(std::nextafter(p, 1.0));
        cases.push_back(std::nextafter(p, -1.0));
        cases.push_back(p + 1.0 / 512);
    }
    Oracle oracle;
    for (const double f : cases) {
        if (std::fabs(f) > 0.5) continue;
        const Extended got = exp2m1(f);
        const Extended want = oracle.exp2m1(f);
        EXPECT_TRUE(same(got, want)) << show(f, got, want);
    }
}

// 2^f - 1 and m = 1 + r for f = j/256 + t * 2^-64, the exponential's
// fraction, from MPFR: r rounded to 64 bits, the sum to double.
struct SplitOracle {
    mpfr_t f, exact, r, m, approx;
    SplitOracle() {
        mpfr_inits2(256, f, exact, approx, nullptr);
        mpfr_init2(r, 64);
        mpfr_init2(m, 53);
    }
    ~SplitOracle() {
        mpfr_clears(f, exact, approx, r, m, nullptr);
        mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);  // the caches of this thread
    }
    SplitOracle(const SplitOracle&) = delete;
    SplitOracle& operator=(const SplitOracle&) = delete;

    void set(int64_t j, int64_t t) {
        mpfr_set_sj_2exp(f, t, -64, MPFR_RNDN);
        mpfr_set_sj_2exp(approx, j, -8, MPFR_RNDN);
        mpfr_add(f, f, approx, MPFR_RNDN);  // exact at 256 bits
    }
    // |exp2m1_split(j, t) - (2^f - 1)| in units of 2^-64.
    double error(int64_t j, int64_t t) {
        set(j, t);
        mpfr_exp2m1(exact, f, MPFR_RNDN);
        mpfr_set_sj_2exp(approx, exp2m1_split(j, t), -64, MPFR_RNDN);
        mpfr_sub(approx, approx, exact, MPFR_RNDN);
        mpfr_mul_2si(approx, approx, 64, MPFR_RNDN);
        return std::fabs(mpfr_get_d(approx, MPFR_RNDN));
    }
    uint64_t m_bits(int64_t j, int64_t t) {
        set(j, t);
        mpfr_exp2m1(r, f, MPFR_RNDN);
        mpfr_add_ui(m, r, 1, MPFR_RNDN);
        return std::bit_cast<uint64_t>(mpfr_get_d(m, MPFR_RNDN));
    }
};

constexpr int64_t half_step = int64_t(1) << 55;  // 1/512 at scale 2^-64

// A fraction as the exponential makes one: j/256 + t with |f| <= 1/2 and
// at most 53 significant bits (t a multiple of 2^11).
struct Split {
    int64_t j, t;
};
Split draw_split(std::mt19937_64& rng) {
    for (;;) {
        const int64_t j = int64_t(rng() % 257) - 128;
        const int64_t t = (int64_t(rng() >> 8) - half_step) & ~int64_t(2047);
        if ((j == 128 && t > 0) || (j == -128 && t < 0)) continue;
        return {j, t};
    }
}

// The exponential decides m from exp2m1_split alone when it lies more than
// round_margin 4096ths of a last place from a midpoint, trusting it to 2.75
// units. Every table entry is swept, with t at both ends of its range and
// near zero.
TEST(Exp2m1Split, StaysWithinItsErrorBound) {
    constexpr std::size_t threads = 4;
    std::vector<double> worst(threads, 0.0);
    std::vector<Split> worst_at(threads, Split{0, 0});
    std::vector<std::thread> pool;
    for (std::size_t k = 0; k < threads; ++k) {
        pool.emplace_back([k, &worst, &worst_at] {
            SplitOracle oracle;
            std::mt19937_64 rng(4000u + unsigned(k));
            for (int64_t j = -128 + int64_t(k); j <= 128; j += int64_t(threads)) {
                for (int i = 0; i < test::draws(2'000); ++i) {
                    int64_t t = int64_t(rng() >> 8) - half_step;  // [-2^55, 2^55)
                    if (i < 64)
                        t = i % 2 == 0 ? -half_step + 4 * i : half_step - 4 * i;
                    else if (i < 128) t = int64_t(rng() % 4097) - 2048;
                    if ((j == 128 && t > 0) || (j == -128 && t < 0)) continue;
                    const double e = oracle.error(j, t);
                    if (e > worst[k]) {
                        worst[k] = e;
                        worst_at[k] = {j, t};
                    }
                }
            }
        });
    }
    for (auto& t : pool) t.join();
    double all = 0.0;
    for (std::size_t k = 0; k < threads; ++k) {
        EXPECT_LT(worst[k], 2.75) << "at j = " << worst_at[k].j << ", t = " << worst_at[k].t;
        all = std::max(all, worst[k]);
    }
    RecordProperty("worst_error_units", std::to_string(all));
}

// The distance of 1 + s * 2^-64 from the midpoint between the doubles
// around it, in 4096ths of their spacing, as round_one_plus measures it.
int64_t midpoint_distance(int64_t s) {
    const uint64_t w = uint64_t(s) << (uint64_t(s) >> 63);
    return std::abs(int64_t(w & 0xfff) - 0x800);
}

// round_one_plus declines exactly within its margin of a midpoint; what it
// decides, and what the slow way gives where it declines, are the oracle's
// m. Draws are searched for approximations right at the margin's edge, on
// both sides, and in both binades of m.
TEST(Exp2m1Split, MarginDecidesBothWaysAtItsEdge) {
    using exp2m1_detail::round_margin;
    SplitOracle oracle;
    std::mt19937_64 rng(515);
    int declined[2] = {0, 0}, decided[2] = {0, 0};  // by binade: 1 + s >= 1, < 1
    for (int i = 0; i < 400'000; ++i) {
        const Split f = draw_split(rng);
        const int64_t s = exp2m1_split(f.j, f.t);
        const unsigned below = s < 0;
        // Below 1 the distance is always even.
        const int64_t distance = midpoint_distance(s);
        const int64_t nearest_decided = int64_t(round_margin) + 1 + below;
        if (distance != int64_t(round_margin) && distance != nearest_decided) continue;
        const uint64_t m = round_one_plus(s, round_margin);
        const uint64_t want = oracle.m_bits(f.j, f.t);
        if (distance == int64_t(round_margin)) {
            EXPECT_EQ(m, 0u) << f.j << " " << f.t;
            ++declined[below];
        } else {
            EXPECT_EQ(m, want) << f.j << " " << f.t;
            ++decided[below];
        }
        EXPECT_EQ(one_plus_exp2m1_bits(f.j, f.t), want) << f.j << " " << f.t;
        EXPECT_EQ(exp2m1_detail::one_plus_exp2m1_slow(f.j, f.t), want) << f.j << " " << f.t;
    }
    for (int b = 0; b < 2; ++b) {
        EXPECT_GT(declined[b], 10) << b;
        EXPECT_GT(decided[b], 10) << b;
    }
}

// Forced wide, the margin sends most draws the slow way; forced to zero, it
// decides nearly all, and any it gets wrong must lie within the 3 units of
// 2^-64 that the error bound and the rounding of r leave.
TEST(Exp2m1Split, ForcedMarginsAgainstOracle) {
    SplitOracle oracle;
    std::mt19937_64 rng(616);
    int wide_declined = 0, zero_margin_wrong = 0;
    constexpr int draws = test::draws(200'000);
    for (int i = 0; i < draws; ++i) {
        const Split f = draw_split(rng);
        const int64_t s = exp2m1_split(f.j, f.t);
        const uint64_t want = oracle.m_bits(f.j, f.t);
        const uint64_t wide = round_one_plus(s, 1000);
        if (wide == 0) {
            ++wide_declined;
        } else {
            EXPECT_EQ(wide, want) << f.j << " " << f.t;
        }
        const uint64_t narrow = round_one_plus(s, 0);
        if (narrow != want) {
            ++zero_margin_wrong;
            // Below 1 a unit of 2^-64 is two 4096ths of the last place.
            EXPECT_LT(midpoint_distance(s), s < 0 ? 6 : 3) << f.j << " " << f.t;
        }
        EXPECT_EQ(one_plus_exp2m1_bits(f.j, f.t), want) << f.j << " " << f.t;
    }
    EXPECT_GT(wide_declined, draws / 3);
    RecordProperty("zero_margin_wrong", zero_margin_wrong);
}

TEST(Exp2m1, ZeroOfEitherSignGivesZero) {
    EXPECT_TRUE(exp2m1(0.0).is_zero());
    EXPECT_TRUE(exp2m1(-0.0).is_zero());
}

// With a wide margin, one draw in eight leaves the fast path: the hand-over
// and the series must still give the oracle's bits.
TEST(Exp2m1, SlowPathMatchesOracleWhenForced) {
    Oracle oracle;
    std::mt19937_64 rng(77);
    int slow = 0;
    for (int i = 0; i < 40'000; ++i) {
        const double f = draw(rng);
        const auto traced = exp2m1_detail::exp2m1_traced(f, 61);
        const Extended want = oracle.exp2m1(f);
        EXPECT_TRUE(same(traced.value, want)) << show(f, traced.value, want);
        slow += traced.path != Path::fast;
    }
    EXPECT_GT(slow, 2'000);
}

TEST(Exp2m1, SeriesAtBothWidthsMatchesOracle) {
    Oracle oracle;
    std::mt19937_64 rng(91);
    for (int i = 0; i < test::draws(20'000); ++i) {
        const double f = draw(rng);
        const Extended want = oracle.exp2m1(f);
        for (const int limbs : {5, 9}) {
            Extended got;
            EXPECT_TRUE(exp2m1_detail::exp2m1_series(f, limbs, got)) << f;
            EXPECT_TRUE(same(got, want)) << limbs << " limbs, " << show(f, got, want);
        }
    }
}

}  // namespace
}  // namespace talpo
