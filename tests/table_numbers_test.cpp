// The numbers of the table: the exponential, the panel quadrature and the
// tail value.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "numbers/exponential.h"
#include "numbers/panel_quadrature.h"
#include "numbers/tail_value.h"
#include "conditions/conditions.h"
#include "repetitions.h"

namespace talpo {
namespace {

uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

// The exponential's steps composed from MPFR operations, each rounded where
// the steps say: log2(e) to 64 bits, the product to double, n to nearest
// even, 2^f - 1 to 64 bits, 1 + r to double, then the scaling by 2^n.
class ExponentialOracle {
public:
    ExponentialOracle() {
        mpfr_inits2(64, log2e_, r_, nullptr);
        mpfr_inits2(53, x_, y_, n_, f_, m_, nullptr);
        mpfr_t ln2;
        mpfr_init2(ln2, 256);
        mpfr_const_log2(ln2, MPFR_RNDN);
        mpfr_ui_div(log2e_, 1, ln2, MPFR_RNDN);
        mpfr_clear(ln2);
    }
    ~ExponentialOracle() {
        mpfr_clears(log2e_, r_, x_, y_, n_, f_, m_, nullptr);
        mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);  // the caches of this thread
    }
    ExponentialOracle(const ExponentialOracle&) = delete;
    ExponentialOracle& operator=(const ExponentialOracle&) = delete;

    double operator()(double x) {
        mpfr_set_d(x_, x, MPFR_RNDN);
        mpfr_mul(y_, x_, log2e_, MPFR_RNDN);
        mpfr_rint(n_, y_, MPFR_RNDN);
        mpfr_sub(f_, y_, n_, MPFR_RNDN);  // exact
        mpfr_exp2m1(r_, f_, MPFR_RNDN);
        mpfr_add_ui(m_, r_, 1, MPFR_RNDN);
        // m has 53 bits; ldexp rounds once where the result is subnormal.
        return std::ldexp(mpfr_get_d(m_, MPFR_RNDN), int(mpfr_get_si(n_, MPFR_RNDN)));
    }

    // The same steps with 2^f rounded straight to double, skipping r.
    double direct(double x) {
        (*this)(x);
        mpfr_t p;
        mpfr_init2(p, 256);
        mpfr_exp2(p, f_, MPFR_RNDN);
        mpfr_set(m_, p, MPFR_RNDN);
        mpfr_clear(p);
        return std::ldexp(mpfr_get_d(m_, MPFR_RNDN), int(mpfr_get_si(n_, MPFR_RNDN)));
    }

private:
    mpfr_t log2e_, r_, x_, y_, n_, f_, m_;
};

constexpr double exp_limit = 709.7827128933839;

TEST(Exponential, KnownValues) {
    struct Case {
        double x, want;
    };
    const Case cases[] = {
        {36.0, 4311231547115198.5},       // correctly rounded: ...195
        {-36.0, 2.3195228302435677e-16},  // correctly rounded: ...696e-16
        {1.0, 2.718281828459045},
        {0.0, 1.0},
        {-0.0, 1.0},
        {0x1p-1074, 1.0},
        {-exp_limit, 0.0},
        {-1000.0, 0.0},
        {-std::numeric_limits<double>::infinity(), 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bits(exponential(c.x)), bits(c.want)) << c.x;
    }
}

TEST(Exponential, UpperLimitIsComputedAndAboveItIsKO02) {
    const double top = exponential(exp_limit);
    EXPECT_TRUE(std::isfinite(top));
    EXPECT_NEAR(top / 1.79769313486e308, 1.0, 1e-11);
    ExponentialOracle oracle;
    EXPECT_EQ(bits(top), bits(oracle(exp_limit)));

    for (const double x :
         {std::nextafter(exp_limit, 1000.0), 710.0, 1.0e300, std::numeric_limits<double>::infinity()}) {
        try {
            exponential(x);
            ADD_FAILURE() << x << " did not end the run";
        } catch (const EarlyEnd& end) {
            EXPECT_EQ(end.kind(), EarlyEnd::Kind::condition) << x;
            EXPECT_EQ(end.code(), KO_02) << x;
        }
    }
}

// A draw of arguments: uniform in [-40, 40], near both limits, in the
// subnormal results just above the lower limit, and tiny magnitudes.
double draw(std::mt19937_64& rng) {
    const double u = double(rng() >> 11) * 0x1p-53;
    switch (rng() % 6) {
        case 0: return -36.0 * u;
        case 1: return 700.0 + (exp_limit - 700.0) * u;
        case 2: return -exp_limit + 1.5 * u;
        case 3: return -exp_limit + 12.0 * u;
        case 4: return std::ldexp(u - 0.5, -int(rng() % 80));
        default: return -40.0 + 80.0 * u;
    }
}

TEST(Exponential, MatchesOracleCompositionOfItsSteps) {
    constexpr std::size_t threads = 8;
    constexpr int per_thread = test::draws(300'000);
    std::vector<int> failures(threads, 0);
    std::vector<double> first(threads, 0.0);
    std::vector<std::thread> pool;
    for (std::size_t k = 0; k < threads; ++k) {
        pool.emplace_back([k, &failures, &first] {
            ExponentialOracle oracle;
            std::mt19937_64 rng(1234u + unsigned(k));
            for (int i = 0; i < per_thread; ++i) {
                const double x = draw(rng);
                if (bits(exponential(x)) != bits(oracle(x)) && failures[k]++ == 0) first[k] = x;
            }
        });
    }
    for (auto& t : pool) t.join();
    for (std::size_t k = 0; k < threads; ++k) {
        EXPECT_EQ(failures[k], 0) << "first at x = " << std::hexfloat << first[k];
    }
}

// Arguments whose 2^f lies within a quarter of 2^-64 of a midpoint between
// doubles, found with MPFR: rounding r to 64 bits first moves 1 + r across
// the midpoint, so rounding 2^f straight to double gives the other neighbour.
TEST(Exponential, RoundsThroughTheSixtyFourBitFraction) {
    const double cases[] = {
        0x1.02230130627ep+5,  -0x1.3ce705322e106p+4, 0x1.26b36d278aef2p+5,
        -0x1.38081f21b6ba4p+5, -0x1.5131da53e78b8p+2, -0x1.4d8c6ea7bf70ep+4,
        0x1.161104fd0f008p+3, 0x1.6b2a2444cf752p+4,  0x1.ad8aa8782131p+2,
        -0x1.aa56761f622bap+4, 0x1.e030960d55af4p+4, 0x1.0796af191b354p+5,
        0x1.18a8252af14ecp+5, -0x1.1e48aef2cbb8p+0,  -0x1.19abdbe48dfc8p+4,
        0x1.01ce6b9f7d1bcp+5,
    };
    ExponentialOracle oracle;
    for (const double x : cases) {
        EXPECT_EQ(bits(exponential(x)), bits(oracle(x))) << std::hexfloat << x;
        EXPECT_NE(bits(oracle(x)), bits(oracle.direct(x))) << std::hexfloat << x;
    }
}

// Within two units of 2^-64 of a midpoint, where both roundings agree but
// only the exact fraction can tell.
TEST(Exponential, NearMidpointsMatchesOracle) {
    const double cases[] = {
        0x1.9db7597c617bp+1,   0x1.8564b5fc30628p+3,  0x1.a55cf71a3c5ep+4,
        -0x1.113fe315dce2ep+5, -0x1.22faa54518977p+5, -0x1.6b3b5c8fda096p+3,
        0x1.78b8f9860466p+3,   0x1.24eed30e93cb8p+2,  -0x1.1b54cea261d3ap+5,
        0x1.24772a97dfdb8p+5,
    };
    ExponentialOracle oracle;
    for (const double x : cases) {
        EXPECT_EQ(bits(exponential(x)), bits(oracle(x))) << std::hexfloat << x;
    }
}

// x log2(e) rounds to exactly half an odd integer (found with MPFR): n is
// the even neighbour and f = +-1/2 reaches the ends of the power table.
TEST(Exponential, HalfIntegerProductsMatchOracle) {
    const double cases[] = {
        0x1.62e42fefa39efp-2,  -0x1.62e42fefa39efp-2,  // y = +-0.5
        0x1.bb9d3beb8c86bp+0,  -0x1.bb9d3beb8c86bp+0,  // y = +-2.5
        0x1.3687a9f1af2b1p+1,  -0x1.3687a9f1af2b1p+1,  // y = +-3.5
        0x1.0fb6b4b37945bp+4,  -0x1.049f9333fc28cp+4,  // y = 24.5, -23.5
        0x1.4f7bb55088ac4p+5,                          // y = 60.5
    };
    ExponentialOracle oracle;
    for (const double x : cases) {
        EXPECT_EQ(bits(exponential(x)), bits(oracle(x))) << std::hexfloat << x;
    }
}

TEST(Exponential, EveryTableArgumentOfTheGridMatchesOracle) {
    // The scale exponential(b * b) and the density's -x^2 for small grids.
    ExponentialOracle oracle;
    for (int n = 1; n <= 200; ++n) {
        for (int i = 0; i <= n; ++i) {
            const double b = -6.0 + 6.0 * i / n;
            for (const double x : {b * b, -(b * b)}) {
                ASSERT_EQ(bits(exponential(x)), bits(oracle(x))) << x;
            }
        }
    }
}

TEST(Density, IsTheExponentialOfMinusXSquaredOverSqrtPi) {
    for (const double x : {0.0, -0.5, 1.25, -6.0, 3.7}) {
        EXPECT_EQ(bits(density(x)), bits(exponential(-(x * x)) * 0.5641895835477563)) << x;
    }
    EXPECT_EQ(bits(density(0.0)), bits(0.5641895835477563));
}

// The panel's own path, which knows its argument is negative, against the
// oracle: every binade its squares reach, the edges where it hands over to
// the rare arguments' path, and the values that path takes (+0 at and below
// -709.7827128933839, where the oracle would go on into the subnormals).
TEST(Exponential, OfANegativeSquareMatchesOracle) {
    ExponentialOracle oracle;
    const auto expected = [&oracle](double u) { return -(u * u) <= -709.7827128933839 ? 0.0 : oracle(-(u * u)); };
    const double inf = std::numeric_limits<double>::infinity();
    for (const double u : {0.0, -0.0, 0x1p-40, 0x1p-5, std::nextafter(0x1p-5, 0.0), 0.5, 1.0, 6.0, -6.0, 26.6, 26.64,
                           26.65, 27.0, 1e3, inf}) {
        EXPECT_EQ(bits(exponential_of_negative_square(u)), bits(expected(u))) << std::hexfloat << u;
    }
    // A NaN of either sign: its square's negation may have the sign bit clear.
    for (const double nan : {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_TRUE(std::isnan(exponential_of_negative_square(nan)));
        EXPECT_TRUE(std::isnan(exponential_of_negative(bits(nan))));
    }
    // Bits with the sign clear take the slower path to the same value.
    for (const double v : {0.0, 0x1p-70, 0x1p-10, 1.0, 36.0, 700.0}) {
        EXPECT_EQ(bits(exponential_of_negative(bits(v))), bits(oracle(v))) << std::hexfloat << v;
    }
    std::mt19937_64 rng(60221);
    for (int i = 0; i < test::draws(50000); ++i) {
        const double u = std::ldexp(1.0 + double(rng() >> 12) * 0x1p-52, int(rng() % 14) - 8);
        ASSERT_EQ(bits(exponential_of_negative_square(u)), bits(expected(u))) << std::hexfloat << u;
    }
}

TEST(PanelQuadrature, KnownPanels) {
    struct Case {
        double a, b, want, tolerance;
    };
    const Case cases[] = {
        {-6.0, 0.0, 0.5002973757469695, 0.0},
        {-2.0, 0.0, 0.497661124436018, 1e-15},
        {-1.0, 0.0, 0.42135039649656, 1e-14},
    };
    for (const Case& c : cases) {
        const PanelResult p = panel_quadrature(c.a, c.b);
        if (c.tolerance == 0.0) {
            EXPECT_EQ(bits(p.estimate), bits(c.want)) << c.a << " " << c.b;
        } else {
            EXPECT_NEAR(p.estimate, c.want, c.tolerance) << c.a << " " << c.b;
        }
    }
}

TEST(PanelQuadrature, ZeroWidthPanelGivesZero) {
    for (const double a : {-6.0, -2.5, 0.0}) {
        const PanelResult p = panel_quadrature(a, a);
        EXPECT_EQ(bits(p.estimate), bits(0.0)) << a;
        EXPECT_EQ(bits(p.difference), bits(0.0)) << a;
    }
}

// R + D/2 is the 7-point estimate and R - D/2 the 6-point one; expected
// values from the same rules evaluated with a correctly rounded exp.
TEST(PanelQuadrature, RuleDifferenceSeparatesTheTwoRules) {
    struct Case {
        double a, b, seven, six;
    };
    const Case cases[] = {
        {-6.0, 0.0, 0.5006443656090619, 0.49995038588487717},
        {-1.0, 0.0, 0.4213503964744125, 0.4213503965187109},
        {-4.0, -2.0, 0.002338859641235938, 0.002338856841843003},
    };
    for (const Case& c : cases) {
        const PanelResult p = panel_quadrature(c.a, c.b);
        EXPECT_NEAR(p.estimate + p.difference / 2, c.seven, 1e-14) << c.a;
        EXPECT_NEAR(p.estimate - p.difference / 2, c.six, 1e-14) << c.a;
    }
}

TEST(TailValue, SeriesTermsAndSums) {
    struct Case {
        double z;
        int terms;
        double sum;  // 0 where only the count is known
    };
    const Case cases[] = {
        {-6.0, 28, 0.9866531092311659},
        {-5.91, 34, 0.9862595609994512},
        {-10.0, 11, 0.0},
    };
    for (const Case& c : cases) {
        int terms = 0;
        const double s = asymptotic_tail_series(c.z, &terms);
        EXPECT_EQ(terms, c.terms) << c.z;
        if (c.sum != 0.0) {
            EXPECT_EQ(bits(s), bits(c.sum)) << c.z;
        }
    }
}

TEST(TailValue, StartValueAtMinusSix) {
    EXPECT_EQ(bits(tail_value(-6.0)), bits(1.0759868356249453e-17));
}

TEST(TailValue, SeriesThatDoesNotSettleStopsTheRun) {
    for (const double z : {-5.9, -4.0, -2.5, -1.0}) {
        try {
            asymptotic_tail_series(z);
            ADD_FAILURE() << z << " did not stop";
        } catch (const EarlyEnd& end) {
            EXPECT_EQ(end.kind(), EarlyEnd::Kind::stop) << z;
            EXPECT_EQ(end.text(), " TALPO NOT CONVERGING ") << z;
        }
    }
    EXPECT_THROW(tail_value(-5.9), EarlyEnd);
}

}  // namespace
}  // namespace talpo
