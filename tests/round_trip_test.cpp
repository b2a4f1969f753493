/*
 * Compares the fast way of rounding a double through its text with the full way, which must agree
 * in status and in every bit. Both tests send their values through same_as_full, which checks the
 * agreement and returns whether the fast attempt was sure of its answer. The hand-picked table
 * also fixes which values must be sure and holds the full way against the model, so that the two
 * ways cannot be wrong together unnoticed there. The sweep adds many seeded values and counts both
 * answers, to show that neither path went unused.
 */
#include "convert/round_trip.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "convert_model.h"
#include "repetitions.h"

namespace talpo {
namespace {

using RStatus = RealScan::Status;

using model::hexfloat;

// Comparing bit patterns tells minus zero from plus zero, which == does not, and lets a NaN equal
// itself.
uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

// The shorter way against the full one: the same status and bits, taken
// either way. Returns whether the shorter way was sure.
bool same_as_full(double v) {
    const RealScan full = round_through_text(v);
    // An empty result means the attempt leaves the decision to the full way; that is no failure
    // here. The call on the next line must give the full answer in either case.
    const std::optional<RealScan> sure = try_fast_round_through_text(v);
    const RealScan fast = fast_round_through_text(v);
    EXPECT_EQ(fast.status, full.status) << hexfloat(v);
    EXPECT_EQ(bits(fast.value), bits(full.value)) << hexfloat(v) << " gives " << hexfloat(full.value);
    if (sure) {
        EXPECT_EQ(sure->status, full.status) << hexfloat(v);
        EXPECT_EQ(bits(sure->value), bits(full.value)) << hexfloat(v);
    }
    return sure.has_value();
}

// In the table below this is both an input and the mark for an unknown result, which is why the
// mark is tested with isnan: a NaN never compares equal.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The grid cases are points of -6 + 6/n: for 7 the first is -5.142857..., for 22 it is
// -5.727272.... The others sit at the edges where the fast way changes its method or gives up,
// such as just below and at 8.
TEST(FastRoundTrip, HandPickedCasesAgreeWithTheFullWayAndTheModel) {
    const struct {
        const char* what;
        double v;
        bool sure;
        double read;  // the value the text reads back as, where it is known; NaN otherwise
    } cases[] = {
        {"point count 7, first point, unchanged", -0x1.4924924924925p+2, true, -0x1.4924924924925p+2},
        {"point count 7, second point, one step nearer zero", -0x1.124924924924ap+2, true,
         -0x1.1249249249249p+2},
        {"point count 22, first point, one step further out", -5.72727272727272751495775082730688154697418212890625,
         true, -5.72727272727272840313617052743211388587951660156250},
        {"the 64-bit rounding lands on a midpoint, odd below", -0x1.c71c71c71c667p-3, true, -0x1.c71c71c71c668p-3},
        {"on a midpoint, odd, from above", 0x1.b8b3d257d9546p-9, true, nan},
        {"on a midpoint, odd", -0x1.73adafb150878p-2, true, nan},
        {"on a midpoint, even: the nearest stays", 0x1.af046d12da76bp+2, true, nan},
        {"on a midpoint, even, from below", -0x1.280db0fffc539p+2, true, nan},
        {"first guess one step low", 0x1.9e5bdab7504d1p-9, true, nan},
        {"first guess one step high", -0x1.513d68cc799b2p+0, true, nan},
        {"first guess two steps low", -0x1.d00000d610482p-1, true, nan},
        {"below one, the text's first guess is 1", 0x1.fffffffffffffp-1, true, nan},
        {"one", 1.0, true, 1.0},
        {"minus six", -6.0, true, -6.0},
        {"a decimal tie, 16 decimals", 1.0000152587890625, false, nan},
        {"a decimal tie below one", 0x1.0001p-1, false, nan},
        {"within the guard of a tie", 0x1.9b9be4e9c3ec6p-1, false, nan},
        {"within the guard of a tie, above one", 0x1.6848b3edf9d9cp+2, false, nan},
        {"the smallest plain-form value", -0x1p-11, true, -0x1p-11},
        {"the largest exponent-form value below it", -0x1.fffffffffffffp-12, false, nan},
        {"below 1/16, the scaling by 10^8 rounds", 0x1.fffffffffffffp-5, true, nan},
        {"1/16, the scaling by 10^4 is exact", 0.0625, true, 0.0625},
        {"the largest below 8", -0x1.fffffffffffffp+2, true, nan},
        {"eight", -8.0, false, nan},
        {"plus zero", 0.0, true, 0.0},
        {"minus zero reads as plus zero", -0.0, true, 0.0},
        {"the smallest subnormal", -0x1p-1074, true, 0.0},
        {"the largest subnormal", 0x1.ffffffffffffep-1023, true, 0.0},
        {"the smallest normal: its text is out of range", 0x1p-1022, false, nan},
        {"a million", 1e6, false, nan},
        {"infinity", -inf, false, nan},
        {"nan", nan, false, nan},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Being unsure where the table says sure fails too, even though the final value would
        // still be right.
        EXPECT_EQ(same_as_full(c.v), c.sure) << hexfloat(c.v);
        const RealScan full = round_through_text(c.v);
        if (!std::isnan(c.read)) {
            EXPECT_EQ(full.status, RStatus::ok);
            EXPECT_EQ(bits(full.value), bits(c.read)) << hexfloat(full.value);
        }
        // Zeros, subnormals, infinity and NaN are not put to the model; for zeros and subnormals
        // the read column gives the expected value instead.
        if (std::isnormal(c.v)) {
            const model::Read want = model::read_field(model::format_field(c.v));
            // The two status types differ, so only success is compared. The smallest normal passes
            // by failing on both sides.
            EXPECT_EQ(full.status == RStatus::ok, want.status == model::Status::ok);
            if (want.status == model::Status::ok) {
                EXPECT_EQ(bits(full.value), bits(want.value));
            }
        }
    }
    // The table leaves the status of a NaN open beyond the two ways agreeing, so it is fixed here.
    EXPECT_EQ(round_through_text(nan).status, RStatus::syntax);
}

// A seeded sweep: grid chains of many point counts, doubles spread over the
// domain and beyond it, and decimal ties with their neighbours, which only
// the full way may decide.
TEST(FastRoundTrip, SeededSweepAgreesWithTheFullWay) {
    std::mt19937_64 rng(20240514);
    int sure = 0, unsure = 0;
    const auto check = [&](double v) { (same_as_full(v) ? sure : unsure) += 1; };
    for (const int count : {7, 22, 1000, 65536, 999983, 16777216, 2147483647}) {
        const double h = -(-6.0 / count);
        // The last start lies 200 steps before zero. With few points that is far outside the
        // domain: for 7 it is about -171.
        for (const double start : {-6.0, -3.0, -0.5, -0.01, -200 * h}) {
            double a = start;
            // The chain ends before it would cross zero, so a coarse grid stops after a few steps
            // whatever the sample size.
            for (int i = 0; i < test::draws(40000) && a + h <= 0; ++i) {
                const double raw = a + h;
                check(raw);
                // The next step starts from the value read back, not from raw, so each rounding
                // carries on into the rest of the chain.
                a = round_through_text(raw).value;
            }
        }
    }
    // Patterns of positive doubles are ordered like their values, so drawing between these two
    // spreads the samples over the exponents instead of crowding them near the upper end.
    const uint64_t low = bits(0x1p-30), high = bits(1e6);
    for (int i = 0; i < test::draws(400000); ++i) {
        // The shift leaves 53 random bits, which a double holds exactly; scaled, they cover -6 to
        // 0 evenly.
        check(-6.0 * double(rng() >> 11) * 0x1p-53);
        check(std::bit_cast<double>((low + rng() % (high - low)) | (rng() & 1) << 63));
        // An odd multiple of 2^-16 in [1, 8) or of 2^-17 below 1 ends in a 5 just
        // after the last digit written: an exact tie, and its neighbours.
        const bool above_one = rng() & 1;
        // The numerators are odd and run from 65537 to 524287, or from 1 to 131071 below one. The
        // smallest of the first kind, 65537/65536, is 1.0000152587890625, the tie in the table
        // above.
        const double tie = above_one ? double(65536 + 2 * (rng() % 229376) + 1) * 0x1p-16
                                     : double(2 * (rng() % 65536) + 1) * 0x1p-17;
        // Values under 2^-11 are written in exponent form, where these are not ties after the last
        // digit.
        if (tie >= 0x1p-11) {
            // The tie itself must be left undecided and stays out of the counts; its neighbours
            // may go either way.
            EXPECT_FALSE(same_as_full(-tie)) << hexfloat(tie);
            check(std::nextafter(tie, 0.0));
            check(std::nextafter(tie, 8.0));
        }
    }
    // Both limits shrink with the samples: 1500000 becomes 150000 where a tenth is drawn. They
    // fail if the fast way gives up too often or the fallback is hardly reached.
    EXPECT_GT(sure, test::draws(1500000));
    EXPECT_GT(unsure, test::draws(1000));
}

}  // namespace
}  // namespace talpo
