#include "convert/format_double.h"
#include "convert/format_double_reference.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "convert_model.h"
#include "near_midpoints.h"
#include "repetitions.h"

namespace talpo {
namespace {

std::string field(double v) {
    const DoubleField f = format_double(v);
    return std::string(f.data(), f.size());
}

using model::hexfloat;

struct Example {
    double value;
    int blanks;
    const char* text;
};

void expect_fields(const Example* begin, const Example* end) {
    for (const Example* e = begin; e != end; ++e) {
        EXPECT_EQ(field(e->value), std::string(size_t(e->blanks), ' ') + e->text) << hexfloat(e->value);
    }
}

TEST(FormatDouble, Examples) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const Example examples[] = {
        {-6.0, 6, "-6.0000000000000000"},
        {0.1, 7, "0.1000000000000000"},
        {1.0 / 3, 7, "0.3333333333333333"},
        {0.0, 7, "0.0000000000000000"},
        {-0.0, 7, "0.0000000000000000"},
        {4.9e-324, 7, "0.0000000000000000"},
        {0.09999999999999999, 7, "0.1000000000000000"},  // the carry raises P
        {0.046, 7, "0.0460000000000000"},
        {0x1p-11, 7, "0.0004882812500000"},  // plain form down to here, 13 digits
        {std::nextafter(0x1p-11, 0.0), 2, "4.8828124999999990D-004"},
        {-0.0004, 1, "-4.0000000000000000D-004"},
        {1.0000152587890625, 7, "1.0000152587890630"},  // a tie, away from zero
        {8191.99, 4, "8191.9900000000000000"},
        {123456.789, 2, "123456.7890000000000000"},
        {999999.9999999999, 2, "999999.9999999999000000"},
        {1000000.0, 2, "1.0000000000000000D+006"},
        {1234567890123456.5, 2, "1.2345678901234570D+015"},  // a tie
        {4311231547115195.0, 2, "4.3112315471151950D+015"},
        {1.0764e-17, 2, "1.0764000000000000D-017"},
        {1e-32, 2, "1.0000000000000000D-032"},
        {2.2250738585072014e-308, 2, "2.2250738585072010D-308"},
        {1.7976931348623157e308, 2, "1.7976931348623160D+308"},
        {inf, 22, "inf"},
        {-inf, 21, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), 22, "nan"},
    };
    expect_fields(std::begin(examples), std::end(examples));
}

TEST(FormatDouble, SpecialValuesFollowTheBitsOnly) {
    const Example examples[] = {
        {std::bit_cast<double>(0xfff8000000000000), 21, "-nan"},
        {std::bit_cast<double>(0x7ff0000000000001), 22, "nan"},  // signalling
        {std::bit_cast<double>(0xffffffffffffffff), 21, "-nan"},
        {-4.9e-324, 7, "0.0000000000000000"},
        {std::bit_cast<double>(0x800fffffffffffff), 7, "0.0000000000000000"},  // largest subnormal
        {-0x1p-1022, 1, "-2.2250738585072010D-308"},
    };
    expect_fields(std::begin(examples), std::end(examples));
}

TEST(FormatDouble, TableRecordOfThreeFields) {
    const std::string record = field(-6.0) + field(1.0764e-17) + field(1e-32);
    EXPECT_EQ(record,
              "      -6.0000000000000000  1.0764000000000000D-017  1.0000000000000000D-032");
}

// The first grid point of a table, b = -6 + h with h = -(-6 / N), as the
// scratch record receives it.
TEST(FormatDouble, FirstGridPointFields) {
    struct Case {
        int count;
        double expected_point;
        const char* text;
    };
    const Case cases[] = {
        {7, -5.14285714285714323779075130005367100238800048828125, "      -5.1428571428571430"},
        {22, -5.72727272727272751495775082730688154697418212890625, "      -5.7272727272727280"},
    };
    for (const Case& c : cases) {
        const double h = -(-6.0 / c.count);
        const double b = -6.0 + h;
        ASSERT_EQ(b, c.expected_point) << c.count;
        EXPECT_EQ(field(b), c.text) << c.count;
    }
}

// Doubles where the 64-bit digit generation and exact decimal rounding part
// ways, found and checked with the models; the field is the generated one.
TEST(FormatDouble, DigitGenerationBeatsExactRoundingNearABoundary) {
    struct Vector {
        uint64_t bits;
        const char* generated;
        const char* exact;
    };
    const Vector vectors[] = {
        {0x3faaa1459fe2b246, "       0.0520116574929018", "       0.0520116574929017"},
        {0x3eb026788dd1fb1e, "  9.6263152407600920D-007", "  9.6263152407600930D-007"},
        {0x3e6edce6174c3a9d, "  5.7486604731790050D-008", "  5.7486604731790060D-008"},
        {0x001e9f63a5750bbc, "  4.2585986504421960D-308", "  4.2585986504421950D-308"},
        {0x4579f8736fd54afb, "  5.0234274899384680D+026", "  5.0234274899384690D+026"},
        {0x53820d53b20f1d02, "  1.8827618452911260D+094", "  1.8827618452911250D+094"},
        {0x6cfa9c6dd249d9de, "  9.1735813906009950D+216", "  9.1735813906009940D+216"},
    };
    for (const Vector& t : vectors) {
        const double v = std::bit_cast<double>(t.bits);
        EXPECT_EQ(field(v), t.generated) << hexfloat(v);
        const std::string text = t.generated;
        const size_t first = text.find_first_not_of(' ');
        EXPECT_EQ(field(-v), text.substr(1, first - 1) + "-" + text.substr(first)) << hexfloat(-v);
        // The vector really is a disagreement, by both models.
        EXPECT_EQ(model::format_field(v), t.generated) << hexfloat(v);
        EXPECT_EQ(model::exact_field(v, nullptr), t.exact) << hexfloat(v);
    }
}

// Every field equals the model of the digit generation, and equals exact
// decimal rounding unless the value lies within 1e-18 relative of a rounding
// boundary (the generation errs by less than 1e-19).
void check_against_models(double v, int& near_boundary) {
    const std::string got = field(v);
    ASSERT_EQ(got, model::format_field(v)) << hexfloat(v);
    double distance;
    const std::string exact = model::exact_field(v, &distance);
    if (distance > 1e-18) {
        ASSERT_EQ(got, exact) << hexfloat(v);
    } else {
        ++near_boundary;
    }
}

TEST(FormatDouble, AgreesWithModelsAcrossTheWholeRange) {
    std::mt19937_64 rng(20261222);
    int near_boundary = 0;
    for (int i = 0; i < test::draws(100000); ++i) {
        const double v = std::bit_cast<double>(rng());
        if (!std::isnormal(v)) continue;
        check_against_models(v, near_boundary);
    }
    EXPECT_GT(near_boundary, 0);
}

// The magnitudes a table holds: grid points, integrals, scales up to e^36.
TEST(FormatDouble, AgreesWithModelsFromTwoToTheMinus60To2To60) {
    std::mt19937_64 rng(7919);
    int near_boundary = 0;
    for (int i = 0; i < test::draws(100000); ++i) {
        const uint64_t fraction = rng() & ((uint64_t(1) << 52) - 1);
        const uint64_t exponent = 1023 - 60 + rng() % 121;
        const uint64_t sign = rng() & (uint64_t(1) << 63);
        check_against_models(std::bit_cast<double>(sign | exponent << 52 | fraction), near_boundary);
    }
}

// Decimal ties, exactly representable: 1 + j 2^-16 (plain form, 17 digits
// ending in 5) and M + 1/2 for 16-digit M below 2^52 (exponent form). The
// generation is exact for them, and every one rounds away from zero.
TEST(FormatDouble, ExactTiesRoundAwayFromZero) {
    std::mt19937_64 rng(65537);
    for (int i = 0; i < 2000; ++i) {
        const double plain = 1.0 + double(2 * (rng() % 294912) + 1) * 0x1p-16;
        const double big = double(1000000000000000 + rng() % 3500000000000000) + 0.5;
        for (const double v : {plain, -plain, big, -big}) {
            ASSERT_EQ(field(v), model::exact_field(v, nullptr)) << hexfloat(v);
            ASSERT_EQ(field(v), model::format_field(v)) << hexfloat(v);
        }
    }
}

// Near-ties: the doubles around (M + 1/2) 10^k for random 16-digit M, where
// the digit after the 16th is 4 or 5 and the carry through nines happens.
TEST(FormatDouble, AgreesWithModelsAroundDecimalTies) {
    std::mt19937_64 rng(104729);
    int near_boundary = 0;
    for (int i = 0; i < test::draws(20000); ++i) {
        char text[40];
        const unsigned long long m =
            i % 4 == 0 ? 9999999999999999ull : 1000000000000000ull + rng() % 9000000000000000ull;
        std::snprintf(text, sizeof text, "%llu5e%d", m, int(rng() % 600) - 316);
        const double t = std::strtod(text, nullptr);
        if (!std::isnormal(t)) continue;
        for (const double v : {std::nextafter(t, 0.0), t, std::nextafter(t, 2 * t)}) {
            check_against_models(v, near_boundary);
        }
    }
}

// Doubles next to a decimal rounding midpoint in every binade a table's
// values fall in (2^-120 up to 2^53): the last digit there hangs on how each
// 64-bit step rounds, so a scaling product or block step rounded the wrong
// way at a tie changes it. Random doubles almost never come near enough.
// The significands end in 0 to 24 zero bits: a step meets an exact tie only
// where the value's low bits are zeros, and which count of them makes one
// depends on the binade.
TEST(FormatDouble, NextToDecimalMidpointsAgreesWithTheReferenceAndTheModel) {
    const unsigned long per_decade = test::smaller_samples ? 4 : 32;
    long checked = 0, within_1e19 = 0;
    for (int e = -120; e <= 52; ++e) {
        for (int zeros = 0; zeros <= 24; ++zeros) {
            for (const double v : model::near_midpoints(e, zeros, per_decade)) {
                const std::string fast = field(v);
                const DoubleField reference = format_double_reference(v);
                ASSERT_EQ(fast, std::string(reference.data(), reference.size())) << hexfloat(v);
                ASSERT_EQ(fast, model::format_field(v)) << hexfloat(v);
                if (++checked % 64 == 0) {
                    double distance;
                    (void)model::exact_field(v, &distance);
                    within_1e19 += distance < 1e-19;
                }
            }
        }
    }
    // The generator did its work: nearly all of them that close.
    EXPECT_GT(checked, test::smaller_samples ? 20000 : 150000);
    EXPECT_GT(within_1e19 * 64, checked * 9 / 10);
}

// The fast conversion takes a different road for each scaling and each
// layout; every one must give the step-by-step field and the model's.
TEST(FormatDouble, EveryPathGivesTheStepByStepField) {
    struct Case {
        double value;
        const char* path;
    };
    const double max = std::numeric_limits<double>::max();
    const Case cases[] = {
        {0x1p13, "unscaled, first binade"},
        {12345678.9, "unscaled"},
        {std::nextafter(1e8, 0.0), "unscaled, last below 10^8"},
        {std::nextafter(0x1p13, 0.0), "times 10^4, last binade"},
        {1.0, "times 10^4"},
        {-6.0, "times 10^4"},
        {0x1p-4, "times 10^4, first binade"},
        {std::nextafter(0x1p-4, 0.0), "rounded product with 10^8"},
        {0x1p-11, "rounded product, 13 digits kept"},
        {0.046, "rounded product, 15 digits kept"},
        {1.0764e-17, "rounded product"},
        {1e-300, "rounded product"},
        {0x1p-1022, "rounded product with the largest power"},
        {1e8, "split at 10^8"},
        {123456789.125, "split at 10^8"},
        {3e8, "split at 10^8, nothing below"},
        {1e15, "split at 10^8, nothing below"},
        {1234567890123456.5, "split at 10^8, a decimal tie"},
        {0x1p53 + 2.0, "split at 10^8, an even integer"},
        {std::exp(36.0), "split at 10^8"},
        {std::nextafter(1e16, 0.0), "split at 10^8, last below 10^16"},
        {1e16, "divided"},
        {1.2345678901234567e20, "divided"},
        {1e300, "divided"},
        {max, "divided by the largest power"},
        {std::bit_cast<double>(0x3ff4e5195ad41585), "a tie in the first block step"},
        {std::bit_cast<double>(0x401802bb490c549d), "a tie in a block step"},
        {std::bit_cast<double>(0x3c6e284763067343), "a tie in a block step, rounded product"},
        {0.09999999999999999, "all nines carried below 1"},
        {std::nextafter(1.0, 0.0), "all nines carried up to 1"},
        {std::nextafter(0.001, 0.0), "13 nines carried"},
        {1e24, "all nines carried, exponent form"},
        {std::nextafter(1e6, 0.0), "six integer digits"},
        {-123456.789, "six integer digits, negative"},
        {-0.5, "below 1, negative"},
        {-0.0004, "exponent form, negative"},
        {-max, "exponent form, negative, largest"},
    };
    for (const Case& c : cases) {
        const std::string fast = field(c.value);
        const DoubleField reference = format_double_reference(c.value);
        EXPECT_EQ(fast, std::string(reference.data(), reference.size())) << c.path << ' ' << hexfloat(c.value);
        EXPECT_EQ(fast, model::format_field(c.value)) << c.path << ' ' << hexfloat(c.value);
    }
}

// Millions of doubles against the step-by-step field: every bit pattern
// kind, the magnitudes a table holds, the plain form's range, few-bit values
// (exact ties in the block steps) and neighbours of decimal boundaries.
TEST(FormatDouble, MillionsAgreeWithTheStepByStepField) {
    std::mt19937_64 rng(4000037);
    auto uniform = [&rng] { return double(rng() >> 11) * 0x1p-53; };
    const auto sample = [&](int kind) -> double {
        switch (kind) {
            case 0:
                return std::bit_cast<double>(rng());
            case 1:
                return -6.0 * uniform();
            case 2:
                return uniform();
            case 3: {  // every binade of the plain form, 2^-11 to 2^19
                const uint64_t exponent = uint64_t(1023 - 11 + int(rng() % 31));
                return std::bit_cast<double>((rng() & 0x800fffffffffffff) | exponent << 52);
            }
            case 4:
                return std::ldexp(double(rng() >> (11 + rng() % 50)), int(rng() % 80) - 50);
            default: {
                const unsigned long long m = 1000000000000000ull + rng() % 9000000000000000ull;
                const double t = (double(m) + 0.5) * std::pow(10.0, int(rng() % 60) - 38);
                return std::bit_cast<double>(std::bit_cast<uint64_t>(t) + rng() % 5 - 2);
            }
        }
    };
    for (int i = 0; i < test::draws(3000000); ++i) {
        const double v = sample(i % 6);
        const DoubleField fast = format_double(v);
        const DoubleField reference = format_double_reference(v);
        ASSERT_EQ(std::string(fast.data(), fast.size()), std::string(reference.data(), reference.size()))
            << hexfloat(v);
    }
}

TEST(FormatDouble, FormBoundaries) {
    const Example examples[] = {
        {0x1p-11, 7, "0.0004882812500000"},
        {std::nextafter(0x1p-11, 1.0), 7, "0.0004882812500000"},
        {std::nextafter(1e6, 0.0), 2, "999999.9999999999000000"},
        {0.001, 7, "0.0010000000000000"},
        {std::nextafter(0.001, 0.0), 7, "0.0010000000000000"},  // 13 nines carry
        {std::nextafter(1e8, 0.0), 2, "9.9999999999999990D+007"},
        {1e24, 2, "1.0000000000000000D+024"},  // 16 nines and an 8: the carry raises P
        {1e8, 2, "1.0000000000000000D+008"},
        {1e16, 2, "1.0000000000000000D+016"},
        {std::nextafter(1e16, 0.0), 2, "9.9999999999999980D+015"},
    };
    expect_fields(std::begin(examples), std::end(examples));
}

}  // namespace
}  // namespace talpo
