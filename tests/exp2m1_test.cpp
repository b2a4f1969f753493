// 2^f - 1 against MPFR's correctly rounded 2^f - 1 at 64 bits.
#include <gmp.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "extended/exp2m1.h"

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
        return Extended::make(negative, int32_t(e + 63), mpz_get_ui(z));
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
    constexpr int threads = 8;
    constexpr int per_thread = 1'250'000;
    std::vector<int> failures(threads, 0);
    std::vector<std::string> first(threads);
    std::vector<std::thread> pool;
    for (int k = 0; k < threads; ++k) {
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
    for (int k = 0; k < threads; ++k) EXPECT_EQ(failures[k], 0) << first[k];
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

// The exponential trusts exp2_fixed to 2^-70.5 when it decides a rounding
// without the 64-bit fraction; this checks that bound, sampled densely and
// at the table's seams j/256 +- 1/512.
TEST(Exp2Fixed, StaysWithinItsErrorBound) {
    constexpr int threads = 4;
    constexpr int per_thread = 250'000;
    std::vector<double> worst(threads, 0.0);
    std::vector<std::thread> pool;
    for (int k = 0; k < threads; ++k) {
        pool.emplace_back([k, &worst] {
            mpfr_t f, exact, approx;
            mpfr_inits2(256, f, exact, approx, nullptr);
            std::mt19937_64 rng(4000u + unsigned(k));
            for (int i = 0; i < per_thread; ++i) {
                int64_t fixed = int64_t(rng() >> 2) - (int64_t(1) << 61);
                if (i % 4 == 0) {  // near a seam or an end
                    const int64_t seam = (int64_t(rng() % 257) - 128) * (int64_t(1) << 54) +
                                         (int64_t(1) << 53);
                    fixed = seam + int64_t(rng() % 2049) - 1024;
                    if (fixed > (int64_t(1) << 61)) fixed = int64_t(1) << 61;
                    if (fixed < -(int64_t(1) << 61)) fixed = -(int64_t(1) << 61);
                }
                mpfr_set_si_2exp(f, long(fixed), -62, MPFR_RNDN);
                mpfr_exp2(exact, f, MPFR_RNDN);
                const unsigned __int128 a = exp2_fixed(fixed);
                mpfr_set_ui_2exp(approx, (unsigned long)(uint64_t(a >> 64)), 64 - 127, MPFR_RNDN);
                mpfr_t low;
                mpfr_init2(low, 256);
                mpfr_set_ui_2exp(low, (unsigned long)uint64_t(a), -127, MPFR_RNDN);
                mpfr_add(approx, approx, low, MPFR_RNDN);
                mpfr_clear(low);
                mpfr_sub(approx, approx, exact, MPFR_RNDN);
                const double error = std::fabs(mpfr_get_d(approx, MPFR_RNDN));
                if (error > worst[k]) worst[k] = error;
            }
            mpfr_clears(f, exact, approx, nullptr);
        });
    }
    for (auto& t : pool) t.join();
    for (int k = 0; k < threads; ++k) EXPECT_LE(worst[k], 0x1.6a09e667f3bcdp-71) << worst[k];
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
    for (int i = 0; i < 20'000; ++i) {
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
