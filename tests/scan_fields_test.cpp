/*
 * Checks how text fields become 32-bit integers and doubles, and how a double changes when it is
 * printed and read back. The scanner tests feed literal strings and compare a status and, where
 * the field is accepted, a value. The conversion tests skip the text and pass sign, digits D,
 * exponent E and the Q flag straight to decimal_to_double, with a separate model as the reference.
 * The grid tests join both directions: each point is stepped, formatted, read back and carried
 * into the next step, so the order of points matters.
 */
#include "convert/scan_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#include "convert_model.h"
#include "convert/format_double.h"
#include "convert/round_trip.h"

namespace talpo {
namespace {

using IStatus = IntegerScan::Status;
using RStatus = RealScan::Status;

using model::hexfloat;

// Leading zeros do not count towards overflow: "+0002147483647" has thirteen digits and still
// reads as INT32_MAX. The two extreme rows show that the range is not symmetric, since the
// negative side reaches one further.
TEST(ScanIntegerField, AcceptedForms) {
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"7", 7},
        {"+7", 7},
        {"007", 7},
        {"-0", 0},
        {"0", 0},
        {"-12", -12},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"+0002147483647", INT32_MAX},
    };
    for (const auto& c : cases) {
        const IntegerScan r = scan_integer_field(c.text);
        EXPECT_EQ(r.status, IStatus::ok) << c.text;
        EXPECT_EQ(r.value, c.value) << c.text;
    }
}

// Syntax and overflow are told apart by the whole field, so a scanner may not stop at the first
// digit that overflows. The long rows also go past 64 bits, where an accumulator that wrapped
// could come back to a plausible small number.
TEST(ScanIntegerField, RejectedForms) {
    const struct {
        const char* text;
        IStatus status;
    } cases[] = {
        {"", IStatus::syntax},
        {"+", IStatus::syntax},
        {"-", IStatus::syntax},
        {"7.0", IStatus::syntax},
        {"7.", IStatus::syntax},
        {"7e0", IStatus::syntax},
        {"1,5", IStatus::syntax},
        {" 7", IStatus::syntax},
        {"7 ", IStatus::syntax},
        {"+-7", IStatus::syntax},
        {"7-", IStatus::syntax},
        {"seven", IStatus::syntax},
        {"99999999999x", IStatus::syntax},  // syntax wins over overflow
        {"x99999999999", IStatus::syntax},
        {"2147483648", IStatus::overflow},
        {"-2147483649", IStatus::overflow},
        {"99999999999999999999999", IStatus::overflow},
        {"-9223372036854775808", IStatus::overflow},
    };
    for (const auto& c : cases) {
        const IntegerScan r = scan_integer_field(c.text);
        // Only the status is compared; the value of a rejected field is left unspecified here.
        EXPECT_EQ(r.status, c.status) << c.text;
    }
}

// The view ends after "12", but "345" follows directly in memory with no terminator between. A
// scanner that ran on to a null or a non-digit would return 12345.
TEST(ScanIntegerField, LooksOnlyAtTheFieldGiven) {
    const std::string_view text = "12345";
    const IntegerScan r = scan_integer_field(text.substr(0, 2));
    EXPECT_EQ(r.status, IStatus::ok);
    EXPECT_EQ(r.value, 12);
}

// The wanted value is a literal rounded once by the compiler. Where the scanner's two roundings
// give another double, as for "-0.2222222222222172", the row has to spell the result in
// hexadecimal.
struct RealCase {
    const char* text;
    double value;
};

void expect_reads(const RealCase* begin, const RealCase* end) {
    for (const RealCase* c = begin; c != end; ++c) {
        const RealScan r = scan_real_field(c->text);
        EXPECT_EQ(r.status, RStatus::ok) << c->text;
        // Bits are compared because == treats -0.0 and +0.0 as equal, which would hide a wrong
        // sign on the "-0.0" row.
        EXPECT_EQ(std::bit_cast<uint64_t>(r.value), std::bit_cast<uint64_t>(c->value))
            << c->text << ": " << hexfloat(r.value) << " instead of " << hexfloat(c->value);
    }
}

// Leading zeros do not use up the 19 kept digits. In the row with 22 zeros after the point, D is
// 1234567890123456789 and E is 23 - 22 - 19 = -18, which gives 1.234567890123456789. Likewise
// "0.0001e312" is D = 1 with E = 312 - 4 = 308.
TEST(ScanRealField, AcceptedForms) {
    const RealCase cases[] = {
        {"5", 5.0},
        {".5", 0.5},
        {"+.5", 0.5},
        {"5.", 5.0},
        {"007.50", 7.5},
        {"1.5D+02", 150.0},
        {"1.5d2", 150.0},
        {"1.5Q2", 150.0},
        {"1.5q-0", 1.5},
        {"1.5E+2", 150.0},
        {"1.5e2", 150.0},
        {"1.5+2", 150.0},  // a bare sign starts the exponent
        {"1.5+3", 1500.0},
        {"1.5-2", 0.015},
        {"-0.0", 0.0},  // +0.0, not -0.0
        {"0", 0.0},
        {"-000.000e+99", 0.0},
        {"0e-2147483648", 0.0},
        {"0.0001e312", 1e308},
        {"1000000000000000000000", 1e21},
        // 23 nines keep 19: D = 9999999999999999999, E = 4.
        {"99999999999999999999999", 1e23},
        // Digits beyond the 19th are dropped, not rounded: ...111 stays below
        // the midpoint 1 + 2^-53 where ...112 would lie above it.
        {"1.0000000000000001119999", 1.0},
        {"1.000000000000000112", 0x1.0000000000001p+0},
        {"0.00000000000000000000001234567890123456789999e23", 1.234567890123456789},
        {"2.2250738585072014e-308", 0x1p-1022},
        // Below the smallest normal, but rounding with gradual underflow reaches it.
        {"2.2250738585072012e-308", 0x1p-1022},
        {"-1.7976931348623157e308", -DBL_MAX},
        {"1.7976931348623157q308", DBL_MAX},
        {"1.7976931348623157Q308", DBL_MAX},
        {"1.797693134862315e308", 0x1.ffffffffffffbp+1023},  // the positive limit itself
        {"-1e-307", -1e-307},
    };
    expect_reads(std::begin(cases), std::end(cases));
}

// The written exponent must fit in 32 bits even when the digits are zero, so "0e99999999999" is a
// syntax error and not 0. The combined exponent may go further: "0.1e-2147483648" gives D = 1 and
// E = -2147483649, which must end as a range error and not wrap.
TEST(ScanRealField, RejectedForms) {
    const struct {
        const char* text;
        RStatus status;
    } cases[] = {
        {"", RStatus::syntax},
        {"-", RStatus::syntax},
        {"+", RStatus::syntax},
        {".", RStatus::syntax},
        {"-.", RStatus::syntax},
        {"1.5E", RStatus::syntax},
        {"1.5E+", RStatus::syntax},
        {"1.5+", RStatus::syntax},
        {".E5", RStatus::syntax},
        {"e7", RStatus::syntax},
        {"1..5", RStatus::syntax},
        {"1.5.", RStatus::syntax},
        {"1e+-2", RStatus::syntax},
        {"1e--2", RStatus::syntax},
        {"1.5e2e3", RStatus::syntax},
        {"1.5E2.0", RStatus::syntax},
        {"1.5f2", RStatus::syntax},
        {"1.5x", RStatus::syntax},
        {" 1.5", RStatus::syntax},
        {"1.5 ", RStatus::syntax},
        {"1,5", RStatus::syntax},
        {"++1", RStatus::syntax},
        {"0x10", RStatus::syntax},
        {"inf", RStatus::syntax},
        {"nan", RStatus::syntax},
        {"1.5e99999999999", RStatus::syntax},  // an exponent beyond 32 bits
        {"1.5e2147483648", RStatus::syntax},
        {"1.5e-2147483649", RStatus::syntax},
        {"0e99999999999", RStatus::syntax},
        {"1e-320", RStatus::range},  // subnormal
        {"4.9e-324", RStatus::range},
        {"2.225073858507201e-308", RStatus::range},
        {"1e-400", RStatus::range},
        {"1e309", RStatus::range},
        {"-1.8e308", RStatus::range},  // 2^1024 or more, whatever the sign
        {"1.7976931348623157e308", RStatus::range},  // above the positive limit
        {"1.797693134862316e308", RStatus::range},
        {"1e4097", RStatus::range},
        {"-1e-4097", RStatus::range},
        {"1e99999", RStatus::range},
        {"1e2147483647", RStatus::range},
        {"10e2147483647", RStatus::range},  // the decimal exponent passes 32 bits
        {"1e-2147483648", RStatus::range},
        {"0.1e-2147483648", RStatus::range},
    };
    for (const auto& c : cases) {
        const RealScan r = scan_real_field(c.text);
        EXPECT_EQ(r.status, c.status) << c.text;
    }
}

// Panel ends read back from the scratch record, and the double rounding:
// "-0.2222222222222172" lies 0.49982 of a step above -0x1.c71c71c71c667p-3's
// magnitude; at 64 bits it falls on the midpoint, and then goes to the even one.
TEST(ScanRealField, WorkedExamples) {
    const RealCase cases[] = {
        {"-5.1428571428571430", -0x1.4924924924925p+2},
        {"-4.2857142857142860", -0x1.1249249249249p+2},
        {"-0.2222222222222172", -0x1.c71c71c71c668p-3},
    };
    expect_reads(std::begin(cases), std::end(cases));
}

// 1.7976931348623153e308 reads as a double between the limit and the largest.
TEST(ScanRealField, PositiveLimitHoldsUnlessTheLetterIsQ) {
    // Four steps below DBL_MAX: the last hexadecimal digit is b where DBL_MAX has f.
    constexpr double limit = 0x1.ffffffffffffbp+1023;
    EXPECT_EQ(scan_real_field("1.7976931348623153e308").status, RStatus::range);
    EXPECT_EQ(scan_real_field("1.7976931348623153d308").status, RStatus::range);
    const RealScan q = scan_real_field("1.7976931348623153q308");
    const RealScan negative = scan_real_field("-1.7976931348623153e308");
    // The values are compared below only if both reads succeeded, hence ASSERT here. The minus
    // sign alone lifts the limit, just as the letter q does, and the magnitudes must then agree
    // exactly.
    ASSERT_EQ(q.status, RStatus::ok);
    ASSERT_EQ(negative.status, RStatus::ok);
    EXPECT_GT(q.value, limit);
    EXPECT_LT(q.value, DBL_MAX);
    EXPECT_EQ(negative.value, -q.value);
}

// The conversion against the same rules carried out in MPFR: D exact, the
// split at 10^4096, the power from the table, one rounding to 64 bits, then
// one to a double. E spans the doubles densely and far beyond them sparsely.
TEST(DecimalToDouble, AgreesWithModel) {
    // A fixed seed lets a failing case come up again on the next run.
    std::mt19937_64 rng(1234577);
    int ok = 0;
    for (int i = 0; i < 200000; ++i) {
        const int length = 1 + int(rng() % 19);
        // The first digit is 1 to 9, so D is never zero and has exactly the chosen length.
        // Nineteen digits reach at most 9999999999999999999, which fits in 64 unsigned bits; a
        // twentieth could overflow.
        uint64_t d = 1 + rng() % 9;
        for (int j = 1; j < length; ++j) d = d * 10 + rng() % 10;
        int64_t e;
        switch (rng() % 8) {
            case 0: e = int64_t(rng() % 10001) - 5000; break;
            // Exponents from 4096 to 12495 in size, on either side of zero, at and beyond the
            // split at 10^4096.
            case 1: e = (rng() % 2 ? 1 : -1) * int64_t(4096 + rng() % 8400); break;
            // Any 32-bit exponent moved by up to 20 either way, so that some fall just outside 32
            // bits.
            case 2: e = int64_t(int32_t(uint32_t(rng()))) + int64_t(rng() % 41) - 20; break;
            // Subtracting the length keeps the magnitude independent of the digit count: with 19
            // digits and a draw of 360, E is -19 and the value lies between 0.1 and 1. Over all
            // draws the values run from about 1e-361 to 1e339, past both ends of the doubles. The
            // cast comes before the subtraction because the draw is unsigned and would wrap below
            // zero.
            default: e = int64_t(rng() % 700) - 360 - length; break;
        }
        const bool negative = rng() % 2;
        const bool q = rng() % 4 == 0;
        const RealScan got = decimal_to_double(negative, d, e, q);
        const model::Read want = model::decimal_to_double(negative, d, e, q);
        // The two status types differ, so only success is compared with the model; the next check
        // requires every failure to be a range error.
        ASSERT_EQ(got.status == RStatus::ok, want.status == model::Status::ok) << d << "e" << e;
        if (got.status != RStatus::ok) {
            ASSERT_EQ(got.status, RStatus::range) << d << "e" << e;
            continue;
        }
        ++ok;
        ASSERT_EQ(std::bit_cast<uint64_t>(got.value), std::bit_cast<uint64_t>(want.value))
            << (negative ? "-" : "") << d << "e" << e << ": " << hexfloat(got.value) << " instead of "
            << hexfloat(want.value);
    }
    // Guards against a test that agrees mostly on rejections. About 125000 draws take the default
    // branch, and roughly 616 of its 700 exponents give normal doubles, so about 110000 successes
    // are expected.
    EXPECT_GT(ok, 100000);
}

// Near the edges of the doubles: the smallest normal, the largest and the
// positive limit, where both the range tests and the roundings matter.
TEST(DecimalToDouble, AgreesWithModelAtTheEdges) {
    std::mt19937_64 rng(99991);
    const struct {
        uint64_t base;  // 19 digits
        int64_t e;
    } edges[] = {
        {2225073858507201400, -326},
        {1797693134862315700, 290},
        {1797693134862315000, 290},
    };
    for (const auto& edge : edges) {
        for (int i = 0; i < 20000; ++i) {
            // D moves by up to a million either way and keeps its 19 digits. One step of a double
            // is about 494 units of D at the smallest normal and about 200 at the largest, so
            // thousands of neighbouring doubles are crossed on both sides.
            const uint64_t d = edge.base + rng() % 2000000 - 1000000;
            const bool negative = rng() % 2, q = rng() % 2;
            const RealScan got = decimal_to_double(negative, d, edge.e, q);
            const model::Read want = model::decimal_to_double(negative, d, edge.e, q);
            ASSERT_EQ(got.status == RStatus::ok, want.status == model::Status::ok) << d << "e" << edge.e;
            if (got.status == RStatus::ok) {
                ASSERT_EQ(std::bit_cast<uint64_t>(got.value), std::bit_cast<uint64_t>(want.value))
                    << d << "e" << edge.e;
            }
        }
    }
}

// What the table run does with every grid point: b = b + h, then b becomes
// the value of its own printed text. Checked point by point against the
// models of both conversions.
TEST(GridPointRounding, FollowsTheModelsOverManyGrids) {
    for (const int count : {7, 22, 39, 1000, 1777, 4093, 100003, 1000000}) {
        const double h = -(-6.0 / count);
        double b = -6.0;
        int moved = 0;
        // Long grids are checked over their first 1000 points only; the shorter ones run up to the
        // neighbourhood of zero.
        for (int i = 0; i < std::min(count, 1000); ++i) {
            b = b + h;
            const DoubleField f = format_double(b);
            const RealScan r = round_through_text(b);
            ASSERT_EQ(r.status, RStatus::ok) << count << " " << i;
            // The model is consulted for nonzero sums only; for an exact zero just the status is
            // checked.
            if (b != 0) {
                ASSERT_EQ(std::string(f.data(), f.size()), model::format_field(b)) << hexfloat(b);
                const model::Read want = model::read_field(model::format_field(b));
                ASSERT_EQ(std::bit_cast<uint64_t>(r.value), std::bit_cast<uint64_t>(want.value))
                    << count << " " << i << " " << hexfloat(b);
            }
            // Counted before b is replaced, while the computed sum is still there to compare with.
            // The value read back then feeds the next sum, so each change carries on through the
            // grid.
            moved += r.value != b;
            b = r.value;
        }
        EXPECT_GT(moved, 0) << count;
    }
}

// The roundings add up along the grid: the seventh sum, which would be 0 in exact arithmetic, is
// left at 2^-52 and prints in the exponent form.
TEST(GridPointRounding, PointCountSeven) {
    const char* const fields[] = {
        "      -5.1428571428571430", "      -4.2857142857142860", "      -3.4285714285714280",
        "      -2.5714285714285710", "      -1.7142857142857140", "      -0.8571428571428569",
        "  2.2204460492503130D-016",
    };
    const double h = -(-6.0 / 7);
    double b = -6.0;
    for (int i = 0; i < 7; ++i) {
        const double computed = b + h;
        b = round_through_text(computed).value;
        if (i == 0) {
            EXPECT_EQ(b, computed);  // the first point comes back unchanged
        }
        if (i == 1) {
            EXPECT_EQ(computed, -0x1.124924924924ap+2);
            EXPECT_EQ(b, -0x1.1249249249249p+2);  // 2^-50 nearer to zero
        }
        // Formats the value already read back, so the expected fields are the text of what the
        // next step starts from.
        const DoubleField f = format_double(b);
        EXPECT_EQ(std::string(f.data(), f.size()), fields[i]) << i;
    }
    EXPECT_NE(b, 0.0);
}

// To sixteen digits the sum is -5.727272727272728, which lies 4.85e-16 from the sum itself but
// 4.03e-16 from the next double towards -6, so reading it back gives that neighbour. With seven
// points the moved point goes towards zero instead.
TEST(GridPointRounding, PointCountTwentyTwoMovesItsFirstPoint) {
    const double b = -6.0 + -(-6.0 / 22);
    // Both long literals are the exact decimal expansions of doubles, so comparing with == is
    // exact.
    ASSERT_EQ(b, -5.72727272727272751495775082730688154697418212890625);
    const RealScan r = round_through_text(b);
    EXPECT_EQ(r.status, RStatus::ok);
    EXPECT_EQ(r.value, -5.72727272727272840313617052743211388587951660156250);
    EXPECT_EQ(r.value, std::nextafter(b, -6.0));
}

}  // namespace
}  // namespace talpo
