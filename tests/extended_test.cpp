// The extended arithmetic and the power-of-ten table against MPFR at 64-bit
// precision with an unbounded exponent range.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#include "extended/extended.h"
#include "extended/pow10.h"

namespace talpo {
namespace {

// Checks Extended arithmetic, conversions, truncation, comparison and powers of ten, using tables
// of hand-written results and seeded random draws. An operand goes into MPFR through Big::set,
// MPFR performs the operation with rounding to nearest even, and Big::extended turns the answer
// back into an Extended for same to compare field by field. Where a table holds a written result,
// MPFR is usually asked too, so that a wrong entry is told apart from wrong arithmetic. Cases that
// the 32-bit exponent or the signs of zero put outside that route have their expected values
// written out alone. The generators have fixed seeds, and random tests stop at their first
// mismatch.
constexpr uint64_t top_bit = uint64_t(1) << 63;
constexpr uint64_t all_ones = ~uint64_t(0);

// A finite value is significand * 2^(exponent - 63), with the top bit of the significand set. So
// (0, top_bit) is 1, and one unit in the last place there is 2^-63.
Extended X(bool negative, int32_t exponent, uint64_t significand) {
    return Extended::make(negative, exponent, significand);
}
Extended pos(int32_t exponent, uint64_t significand) { return X(false, exponent, significand); }
Extended neg(int32_t exponent, uint64_t significand) { return X(true, exponent, significand); }

// The exponent is printed less 63, because the significand is shown as an integer: 1 comes out as
// +0x8000000000000000p-63, which reads as an ordinary hexadecimal floating literal.
std::string show(const Extended& x) {
    char buf[96];
    switch (x.kind) {
        case Extended::Kind::zero: return x.negative ? "-0" : "+0";
        case Extended::Kind::infinity: return x.negative ? "-inf" : "+inf";
        case Extended::Kind::finite: break;
    }
    std::snprintf(buf, sizeof buf, "%c0x%016llxp%+d", x.negative ? '-' : '+',
                  static_cast<unsigned long long>(x.significand), x.exponent - 63);
    return buf;
}

// Same kind, sign and bits; zeros compare their signs too.
::testing::AssertionResult same(const Extended& got, const Extended& want) {
    // Exponent and significand count only for finite values. The == of Extended would not do here,
    // since it takes -0 and +0 as equal and a lost sign would go unnoticed.
    const bool equal = got.kind == want.kind && got.negative == want.negative &&
                       (got.kind != Extended::Kind::finite ||
                        (got.exponent == want.exponent && got.significand == want.significand));
    if (equal) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << show(got) << ", want " << show(want);
}

// An MPFR number at 64-bit precision; the exponent range is opened wide once.
class Big {
public:
    // The initialiser of the static runs on the first construction only, before that object's
    // number is set up; later objects find the range already open.
    Big() {
        static const bool range_opened = [] {
            mpfr_set_emin(mpfr_get_emin_min());
            mpfr_set_emax(mpfr_get_emax_max());
            return true;
        }();
        (void)range_opened;
        // The precision has to equal the width of the significand. MPFR then rounds each exact
        // result once, at the same bit as Extended; a wider number would be rounded a second time
        // on the way back.
        mpfr_init2(v_, 64);
    }
    explicit Big(const Extended& x) : Big() { set(x); }
    // An mpfr_t points to storage it owns, so a memberwise copy would have two destructors free
    // the same limbs.
    Big(const Big&) = delete;
    Big& operator=(const Big&) = delete;
    ~Big() { mpfr_clear(v_); }

    // Lends the number as source or destination of MPFR calls. Ownership stays here, so the
    // pointer must not outlive the object or be cleared by the caller.
    mpfr_ptr get() { return v_; }

    void set(const Extended& x) {
        switch (x.kind) {
            // MPFR takes the sign of a zero or an infinity from the sign of this argument, which
            // is how -0 gets through.
            case Extended::Kind::zero: mpfr_set_zero(v_, x.negative ? -1 : 1); return;
            case Extended::Kind::infinity: mpfr_set_inf(v_, x.negative ? -1 : 1); return;
            case Extended::Kind::finite: break;
        }
        // The magnitude goes in first because the significand is unsigned; the sign follows as a
        // negation, which is exact as well.
        mpfr_set_uj_2exp(v_, x.significand, x.exponent - 63, MPFR_RNDN);  // exact
        if (x.negative) mpfr_neg(v_, v_, MPFR_RNDN);
    }

    // Inverse of set. The value must not be a NaN, for which there is no branch, and its exponent
    // must fit in 32 bits.
    Extended extended() {
        const bool negative = mpfr_signbit(v_) != 0;
        // Zeros and infinities have to leave before mpfr_get_exp, which is defined for ordinary
        // numbers only. Their exponent and significand are filled with 0, and same does not look
        // at them.
        if (mpfr_zero_p(v_)) return {Extended::Kind::zero, negative, 0, 0};
        if (mpfr_inf_p(v_)) return {Extended::Kind::infinity, negative, 0, 0};
        const mpfr_exp_t e = mpfr_get_exp(v_);  // v = 0.1... * 2^e
        mpfr_t t;
        mpfr_init2(t, 64);
        mpfr_abs(t, v_, MPFR_RNDN);
        // MPFR's fraction lies in [1/2, 1), so scaling by 2^(64 - e) gives an integer in [2^63,
        // 2^64), a normalised significand. For the value 1, e is 1, the scaled number is 2^63, and
        // the exponent returned is e - 1 = 0.
        mpfr_mul_2si(t, t, 64 - e, MPFR_RNDN);
        // The absolute value taken above matters here: an unsigned conversion cannot represent a
        // negative number.
        const uint64_t significand = mpfr_get_uj(t, MPFR_RNDN);
        mpfr_clear(t);
        return X(negative, int32_t(e - 1), significand);
    }

private:
    mpfr_t v_;
};

enum class Op { add, sub, mul, div };

const char* op_name(Op op) {
    switch (op) {
        case Op::add: return "+";
        case Op::sub: return "-";
        case Op::mul: return "*";
        case Op::div: return "/";
    }
    // Reached only by a value outside the enumeration. With no default label, a compiler can still
    // warn when a new operation is missing from the switch.
    return "?";
}

// The side under test: it runs the operators of Extended, while oracle does the same operation in
// MPFR. A new Op has to be added to both, and to op_name.
Extended apply(Op op, const Extended& a, const Extended& b) {
    switch (op) {
        case Op::add: return a + b;
        case Op::sub: return a - b;
        case Op::mul: return a * b;
        case Op::div: return a / b;
    }
    return {};
}

Extended oracle(Op op, const Extended& a, const Extended& b) {
    // The operands are loaded exactly and r has 64 bits, so the one rounding is that of the
    // operation itself.
    Big x(a), y(b), r;
    switch (op) {
        case Op::add: mpfr_add(r.get(), x.get(), y.get(), MPFR_RNDN); break;
        case Op::sub: mpfr_sub(r.get(), x.get(), y.get(), MPFR_RNDN); break;
        case Op::mul: mpfr_mul(r.get(), x.get(), y.get(), MPFR_RNDN); break;
        case Op::div: mpfr_div(r.get(), x.get(), y.get(), MPFR_RNDN); break;
    }
    return r.extended();
}

::testing::AssertionResult matches_oracle(Op op, const Extended& a, const Extended& b) {
    const Extended want = oracle(op, a, b);
    const Extended got = apply(op, a, b);
    auto r = same(got, want);
    // The operands are added on failure only, so passing draws, which are the bulk of them, cost
    // no formatting.
    if (!r) r << " for " << show(a) << " " << op_name(op) << " " << show(b);
    return r;
}

// Hard cases with the expected result written out; MPFR must agree with the
// expectation, so a mistake in the table shows as well.
struct ArithmeticCase {
    const char* name;
    Extended a;
    Op op;
    Extended b;
    // The correctly rounded result, including the sign of a zero.
    Extended want;
};

// To read an entry, count in units of the last place. In one_order_apart_deep_cancellation the
// operands are 2^64 + 10 and 2^64 - 3 units of 2^-63; the difference is 13 units, or 1.625 *
// 2^-60, hence exponent -60 and significand 0xd000000000000000.
const ArithmeticCase arithmetic_cases[] = {
    // 1 + half an ulp: a tie, rounded to the even neighbour below ...
    {"tie_to_even_down", pos(0, top_bit), Op::add, pos(-64, top_bit), pos(0, top_bit)},
    // ... and above, when the lower neighbour is odd.
    {"tie_to_even_up", pos(0, top_bit | 1), Op::add, pos(-64, top_bit), pos(0, top_bit | 2)},
    // One bit beyond the window above the tie (the bit that only the sticky keeps).
    {"just_above_tie", pos(0, top_bit), Op::add, pos(-64, top_bit | 1), pos(0, top_bit | 1)},
    {"just_below_tie", pos(0, top_bit | 1), Op::add, pos(-65, all_ones), pos(0, top_bit | 1)},
    // All ones plus half an ulp carries into the next binade.
    {"carry_renormalises", pos(0, all_ones), Op::add, pos(-64, top_bit), pos(1, top_bit)},
    {"carry_exact", pos(0, all_ones), Op::add, pos(-63, top_bit), pos(1, top_bit)},
    {"carry_not_taken", pos(0, all_ones), Op::add, pos(-65, all_ones), pos(0, all_ones)},
    {"tiny_far_away", pos(0, all_ones), Op::add, pos(-2000, top_bit), pos(0, all_ones)},
    {"negative_sum", neg(5, top_bit | 7), Op::add, neg(5, top_bit | 1), neg(6, top_bit | 4)},
    // Cancellation.
    {"exact_zero_is_plus", pos(7, top_bit | 12345), Op::sub, pos(7, top_bit | 12345),
     Extended::zero()},
    {"opposite_signs_cancel_to_plus_zero", neg(7, top_bit | 3), Op::add, pos(7, top_bit | 3),
     Extended::zero()},
    {"nearly_equal", pos(0, top_bit | 1), Op::sub, pos(0, top_bit), pos(-63, top_bit)},
    {"nearly_equal_reversed", pos(0, top_bit), Op::sub, pos(0, top_bit | 1), neg(-63, top_bit)},
    {"one_order_apart_exact", pos(0, top_bit), Op::sub, pos(-1, all_ones), pos(-64, top_bit)},
    {"one_order_apart_deep_cancellation", pos(1, top_bit | 5), Op::sub, pos(0, all_ones - 2),
     pos(-60, 0xd000000000000000)},
    {"one_order_apart_rounds", pos(1, all_ones), Op::sub, pos(0, top_bit | 1),
     pos(1, 0xbffffffffffffffe)},
    // Below a power of two the ulp halves: 1 - 2^-65 is a tie between 1 and
    // 1 - 2^-64 and goes to 1; a bit more goes down.
    {"below_power_of_two_tie", pos(0, top_bit), Op::sub, pos(-65, top_bit), pos(0, top_bit)},
    {"below_power_of_two_above_tie", pos(0, top_bit), Op::sub, pos(-65, top_bit | 1),
     pos(-1, all_ones)},
    {"below_power_of_two_quarter", pos(0, top_bit), Op::sub, pos(-66, top_bit), pos(0, top_bit)},
    {"below_power_of_two_exact", pos(0, top_bit), Op::sub, pos(-64, top_bit), pos(-1, all_ones)},
    {"seventy_orders_apart", pos(0, top_bit), Op::sub, pos(-70, all_ones), pos(0, top_bit)},
    {"seventy_orders_apart_odd", pos(0, top_bit | 1), Op::add, neg(-70, top_bit),
     pos(0, top_bit | 1)},
    {"beyond_the_window", pos(0, top_bit), Op::sub, pos(-1000, top_bit), pos(0, top_bit)},
    // Products whose lower half is exactly one half: 1.5 * (1 + 2^-63) and
    // 1.5 * (1 + 3 * 2^-63).
    {"product_tie_up", pos(0, 3 * (top_bit >> 1)), Op::mul, pos(0, top_bit | 1),
     pos(0, 3 * (top_bit >> 1) + 2)},
    {"product_tie_down", pos(0, 3 * (top_bit >> 1)), Op::mul, pos(0, top_bit | 3),
     pos(0, 3 * (top_bit >> 1) + 4)},
    {"product_of_all_ones", pos(0, all_ones), Op::mul, pos(0, all_ones), pos(1, all_ones - 1)},
    {"product_sign", neg(3, top_bit), Op::mul, pos(-3, top_bit | 9), neg(0, top_bit | 9)},
    // A quotient of two 64-bit values is never exactly halfway, but these sit
    // near it or need the remainder compared against half of a large divisor.
    {"one_third", pos(0, top_bit), Op::div, pos(1, 3 * (top_bit >> 1)),
     pos(-2, 0xaaaaaaaaaaaaaaab)},
    {"two_thirds", pos(1, top_bit), Op::div, pos(1, 3 * (top_bit >> 1)),
     pos(-1, 0xaaaaaaaaaaaaaaab)},
    {"divisor_all_ones", pos(0, top_bit), Op::div, pos(0, all_ones), pos(-1, top_bit | 1)},
    {"dividend_all_ones", pos(0, all_ones), Op::div, pos(0, all_ones - 1), pos(0, top_bit | 1)},
    {"exact_quotient", pos(10, 0xc000000000000000), Op::div, pos(2, top_bit),
     pos(8, 0xc000000000000000)},
    {"quotient_sign", neg(0, top_bit), Op::div, neg(0, 0xa000000000000000),
     pos(-1, 0xcccccccccccccccd)},
};

TEST(ExtendedArithmetic, HardCasesMatchTableAndOracle) {
    for (const auto& c : arithmetic_cases) {
        SCOPED_TRACE(c.name);
        // MPFR is held against the written result before Extended is, so this message points at
        // the entry and the next check at the arithmetic.
        EXPECT_TRUE(same(oracle(c.op, c.a, c.b), c.want)) << "table entry disagrees with MPFR";
        EXPECT_TRUE(same(apply(c.op, c.a, c.b), c.want));
        // The operations are symmetric in sign: negating both operands of a
        // sum, or one factor, negates a nonzero result.
        if (!c.want.is_zero()) {
            // Rounding to nearest even treats both signs alike, so the flipped result must match
            // to the last bit. Zero results are left out because exact cancellation gives +0
            // whichever operand was negative.
            const Extended flipped =
                (c.op == Op::add || c.op == Op::sub) ? apply(c.op, -c.a, -c.b) : apply(c.op, -c.a, c.b);
            EXPECT_TRUE(same(flipped, -c.want));
        }
    }
}

TEST(ExtendedArithmetic, CommutedOperandsGiveTheSameResult) {
    for (const auto& c : arithmetic_cases) {
        SCOPED_TRACE(c.name);
        // Subtraction and division are skipped, as swapping their operands changes the value.
        if (c.op == Op::add || c.op == Op::mul) {
            EXPECT_TRUE(same(apply(c.op, c.b, c.a), c.want));
        }
    }
}

// Random significands: mostly uniform, some with long runs of zeros or ones
// at the bottom, where ties and carries live.
uint64_t random_significand(std::mt19937_64& rng) {
    // Half the draws stay uniform, a quarter get up to 63 low zeros and a quarter up to 63 low
    // ones. The shift count stays below 64, since shifting a 64-bit value by its full width is
    // undefined.
    uint64_t s = rng();
    switch (rng() % 4) {
        case 0: s &= ~uint64_t(0) << (rng() % 64); break;
        case 1: s |= ~(~uint64_t(0) << (rng() % 64)); break;
        default: break;
    }
    // Extended needs a normalised significand, and the steps above may have cleared the top bit.
    return s | top_bit;
}

Extended random_extended(std::mt19937_64& rng, int32_t exponent) {
    return X(rng() & 1, exponent, random_significand(rng));
}

TEST(ExtendedArithmetic, RandomSumsAndDifferencesMatchOracle) {
    std::mt19937_64 rng(20240601);
    for (int i = 0; i < 200000; ++i) {
        const int32_t ea = int32_t(rng() % 4001) - 2000;
        // Mostly near in exponent (cancellation, partial overlap), sometimes far.
        const int32_t d = (i % 8 == 0) ? int32_t(rng() % 400) : int32_t(rng() % 72);
        Extended a = random_extended(rng, ea);
        // b never has the larger exponent here, so taking the differences both ways below is what
        // puts the larger operand on the right as well.
        Extended b = random_extended(rng, ea - d);
        if (i % 5 == 0) {  // nearly equal significands
            // The shift leaves a random number of leading bits equal, so opposite signs cancel
            // anywhere from a few bits to nearly all. The top bit is set again because a shift of
            // 0 may flip it.
            b = X(rng() & 1, ea - int32_t(rng() % 2), (a.significand ^ (rng() >> (rng() % 64))) | top_bit);
        }
        ASSERT_TRUE(matches_oracle(Op::add, a, b));
        ASSERT_TRUE(matches_oracle(Op::sub, a, b));
        ASSERT_TRUE(matches_oracle(Op::sub, b, a));
    }
}

// Exponents run from -30000 to 30000, so results reach about 60000 either way, well inside the
// 32-bit exponent. Division is tried both ways round because it does not commute.
TEST(ExtendedArithmetic, RandomProductsAndQuotientsMatchOracle) {
    std::mt19937_64 rng(7919);
    for (int i = 0; i < 200000; ++i) {
        const Extended a = random_extended(rng, int32_t(rng() % 60001) - 30000);
        const Extended b = random_extended(rng, int32_t(rng() % 60001) - 30000);
        ASSERT_TRUE(matches_oracle(Op::mul, a, b));
        ASSERT_TRUE(matches_oracle(Op::div, a, b));
        ASSERT_TRUE(matches_oracle(Op::div, b, a));
    }
}

// For every distance d at which the smaller operand reaches the larger one's
// rounding bit: a tie plus or minus the smaller operand's lowest bit, which
// only the sticky information carries once d passes 61.
TEST(ExtendedArithmetic, TiesDecidedByTheLowestBitAtEveryDistance) {
    for (int d = 2; d <= 64; ++d) {
        // Bit i of the smaller operand weighs 2^(i - d - 63), and half a last place of the larger
        // one is 2^-64, so the deciding bit is i = d - 1. For d = 2 that is bit 1, leaving bit 0
        // to stand just above the tie; with d = 1 no lower bit would be left.
        const uint64_t tie_bit = uint64_t(1) << (d - 1);
        const uint64_t small_significands[] = {
            top_bit | tie_bit | 1,  // the tie, one unit above
            top_bit | tie_bit,      // the tie itself (equal to the above when d = 64)
            top_bit | (tie_bit - 1),  // one unit below the tie
        };
        // An even significand, an odd one and all ones: a tie falls back to the first, moves the
        // second up, and carries the third into the next binade.
        for (uint64_t large : {top_bit, top_bit | 1, all_ones}) {
            for (uint64_t small : small_significands) {
                SCOPED_TRACE(d);
                const Extended a = pos(0, large);
                const Extended b = pos(-d, small);
                ASSERT_TRUE(matches_oracle(Op::add, a, b));
                ASSERT_TRUE(matches_oracle(Op::sub, a, b));
                ASSERT_TRUE(matches_oracle(Op::sub, b, a));
                ASSERT_TRUE(matches_oracle(Op::add, -a, b));
            }
        }
    }
}

TEST(ExtendedArithmetic, ExponentsOfTheWidestPowersDoNotWrap) {
    // 10^8191 times 10^4096 and the reciprocals the conversions form.
    const Extended big = pow10(8191) * pow10_table_entry(12);
    // Asserted rather than expected, because the checks below use this value as factor and
    // divisor.
    ASSERT_TRUE(big.is_finite());
    EXPECT_TRUE(matches_oracle(Op::mul, pow10(8191), pow10_table_entry(12)));
    EXPECT_TRUE(matches_oracle(Op::div, extended_from_uint64(1), big));
    EXPECT_TRUE(matches_oracle(Op::div, extended_from_uint64(all_ones), big));
    // 10^12287 is about 2^40816, so the square is near 2^81633, more than a 16-bit exponent could
    // hold.
    EXPECT_TRUE(matches_oracle(Op::mul, big, big));
    // Far beyond the 32-bit exponent the result saturates instead of wrapping.
    const Extended huge = pos(INT32_MAX - 1, top_bit);
    // With the value above, this stands at the two ends of the exponent range: the exponents of
    // their quotient differ by 2^32 - 3, which would wrap in 32 bits. The results below are
    // written out because Big::extended narrows its exponent to 32 bits and could not carry them.
    const Extended tiny = pos(INT32_MIN + 1, top_bit);
    EXPECT_TRUE(same(huge * huge, Extended::infinity()));
    EXPECT_TRUE(same(tiny * tiny, Extended::zero()));
    EXPECT_TRUE(same(huge / tiny, Extended::infinity()));
    EXPECT_TRUE(same(tiny / -huge, -Extended::zero()));
}

// The expected values are the rules of Extended itself, so MPFR is not asked. In particular -0 +
// -0 is expected to give +0, where IEEE arithmetic and MPFR give -0.
TEST(ExtendedArithmetic, ZerosAndInfinities) {
    const Extended one = extended_from_uint64(1);
    const Extended inf = Extended::infinity();
    const Extended zero = Extended::zero();
    struct Case {
        const char* name;
        Extended got, want;
    } cases[] = {
        {"x*inf", pos(5, top_bit | 3) * inf, inf},
        {"-x*inf", neg(5, top_bit | 3) * inf, -inf},
        {"inf*inf", inf * inf, inf},
        {"x/inf", one / inf, zero},
        {"-x/inf", -one / inf, -zero},
        {"inf/x", inf / -one, -inf},
        {"0/x", zero / one, zero},
        {"x/0", one / zero, inf},
        {"0*x", zero * -one, -zero},
        {"0+x", zero + neg(3, top_bit), neg(3, top_bit)},
        {"x-0", pos(3, top_bit) - zero, pos(3, top_bit)},
        {"0-x", zero - pos(3, top_bit), neg(3, top_bit)},
        {"-0+-0", -zero + -zero, zero},
        {"x+inf", one + inf, inf},
        {"x-inf", one - inf, -inf},
        {"inf-x", inf - one, inf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(same(c.got, c.want));
    }
}

TEST(ExtendedConversions, FromDoubleIsExact) {
    const double values[] = {
        0.0, -0.0, 1.0, -6.0, 0.1, 1.0 / 3.0,
        std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
        std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
        0x1.fffffffffffffp-1023, 0x1p-1060, 0x1.5p-1070,
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
    };
    for (double v : values) {
        SCOPED_TRACE(v);
        Big want;
        // Exact, since 53 bits fit in 64. Subnormals come out normalised: the smallest, 2^-1074,
        // must become exponent -1074 with only the top bit set.
        mpfr_set_d(want.get(), v, MPFR_RNDN);
        EXPECT_TRUE(same(extended_from_double(v), want.extended()));
        const DoubleResult back = extended_to_double(extended_from_double(v));
        // Compares bytes because == would accept 0.0 for -0.0.
        EXPECT_EQ(std::memcmp(&back.value, &v, sizeof v), 0);
    }
}

TEST(ExtendedConversions, FromIntegersIsExact) {
    struct Case {
        // The limits are the delicate entries. INT64_MAX has 63 one bits, which move up one place
        // to all_ones - 1 with exponent 62; the magnitude of INT64_MIN is 2^63, which an int64_t
        // cannot hold.
        int64_t v;
        Extended want;
    } signed_cases[] = {
        {0, Extended::zero()},
        {1, pos(0, top_bit)},
        {-1, neg(0, top_bit)},
        {-6, neg(2, 0xc000000000000000)},
        {INT64_MAX, pos(62, all_ones - 1)},
        {INT64_MIN, neg(63, top_bit)},
    };
    for (const auto& c : signed_cases) {
        SCOPED_TRACE(c.v);
        EXPECT_TRUE(same(extended_from_int64(c.v), c.want));
    }
    // All 64 bits are significant here, so a conversion passing through double would round this up
    // to 2^64.
    EXPECT_TRUE(same(extended_from_uint64(all_ones), pos(63, all_ones)));
    EXPECT_TRUE(same(extended_from_uint64(10), pos(3, 0xa000000000000000)));
    EXPECT_TRUE(same(extended_from_uint64(0), Extended::zero()));
}

// Comparing bits tells -0 from +0 and gives failures that can be read against the table.
uint64_t bits_of(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

using Status = DoubleResult::Status;

TEST(ExtendedConversions, ToDoubleHardCases) {
    struct Case {
        const char* name;
        Extended x;
        // Status describes the rounded double, not the input: tie_up_to_smallest_normal starts
        // below 2^-1022 but counts as normal. In the normal range 11 bits are dropped, so 0x800 is
        // the last kept bit and 0x400 a tie. Subnormals have the fixed unit 2^-1074:
        // subnormal_tie_stays_even is 2.5 units and goes to 2.
        Status status;
        uint64_t bits;
    } cases[] = {
        {"one", pos(0, top_bit), Status::normal, 0x3ff0000000000000},
        {"tie_down_to_even", pos(0, top_bit | 0x400), Status::normal, 0x3ff0000000000000},
        {"tie_up_to_even", pos(0, top_bit | 0xc00), Status::normal, 0x3ff0000000000002},
        {"above_tie", pos(0, top_bit | 0x401), Status::normal, 0x3ff0000000000001},
        {"below_tie", pos(0, top_bit | 0xbff), Status::normal, 0x3ff0000000000001},
        {"carry_into_next_binade", pos(0, all_ones), Status::normal, 0x4000000000000000},
        {"negative", neg(2, 0xc000000000000000), Status::normal, 0xc018000000000000},
        {"smallest_normal", pos(-1022, top_bit), Status::normal, 0x0010000000000000},
        // Halfway between the largest subnormal (odd) and the smallest normal.
        {"tie_up_to_smallest_normal", pos(-1023, 0xfffffffffffff800), Status::normal,
         0x0010000000000000},
        {"largest_subnormal", pos(-1023, 0xfffffffffffff7ff), Status::subnormal, 0x000fffffffffffff},
        {"subnormal_tie_to_even", pos(-1074, 0xc000000000000000), Status::subnormal, 0x2},
        {"subnormal_tie_stays_even", pos(-1073, 0xa000000000000000), Status::subnormal, 0x2},
        {"smallest_subnormal", pos(-1074, top_bit), Status::subnormal, 0x1},
        {"three_quarters_of_smallest", pos(-1075, 0xc000000000000000), Status::subnormal, 0x1},
        {"just_above_half_of_smallest", pos(-1075, top_bit | 1), Status::subnormal, 0x1},
        {"half_of_smallest_ties_to_zero", pos(-1075, top_bit), Status::zero, 0x0},
        {"negative_underflow_keeps_sign", neg(-1075, top_bit), Status::zero, 0x8000000000000000},
        {"just_below_half_of_smallest", pos(-1076, all_ones), Status::zero, 0x0},
        {"far_below", pos(-100000, top_bit), Status::zero, 0x0},
        {"largest", pos(1023, 0xfffffffffffff800), Status::normal, 0x7fefffffffffffff},
        {"just_below_overflow_tie", pos(1023, 0xfffffffffffffbff), Status::normal, 0x7fefffffffffffff},
        {"overflow_tie", pos(1023, 0xfffffffffffffc00), Status::infinite, 0x7ff0000000000000},
        {"two_to_1024", pos(1024, top_bit), Status::infinite, 0x7ff0000000000000},
        {"negative_overflow", neg(5000, top_bit), Status::infinite, 0xfff0000000000000},
        {"zero", Extended::zero(), Status::zero, 0x0},
        {"minus_zero", -Extended::zero(), Status::zero, 0x8000000000000000},
        {"infinity", Extended::infinity(), Status::infinite, 0x7ff0000000000000},
        {"minus_infinity", -Extended::infinity(), Status::infinite, 0xfff0000000000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DoubleResult r = extended_to_double(c.x);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(bits_of(r.value), c.bits) << std::hex << bits_of(r.value);
        if (c.x.is_finite()) {
            Big x(c.x);
            EXPECT_EQ(bits_of(mpfr_get_d(x.get(), MPFR_RNDN)), c.bits) << "table entry disagrees with MPFR";
        }
    }
}

// The status MPFR's rounding implies, from the double it gives.
Status status_of(double v) {
    if (std::isinf(v)) return Status::infinite;
    // True for both zeros, so a negative underflow counts as zero too.
    if (v == 0) return Status::zero;
    return std::fpclassify(v) == FP_SUBNORMAL ? Status::subnormal : Status::normal;
}

// Exponents from -1090 to 1029 take in underflow to zero, every subnormal width, the normal range
// and overflow.
TEST(ExtendedConversions, RandomToDoubleMatchesOracle) {
    std::mt19937_64 rng(104729);
    for (int i = 0; i < 200000; ++i) {
        // Exponents across the whole double range and a little beyond it.
        const Extended x = random_extended(rng, int32_t(rng() % 2120) - 1090);
        Big big(x);
        // mpfr_get_d rounds once, straight from the 64-bit value, with
        // gradual underflow.
        const double want = mpfr_get_d(big.get(), MPFR_RNDN);
        const DoubleResult got = extended_to_double(x);
        ASSERT_EQ(bits_of(got.value), bits_of(want)) << show(x);
        ASSERT_EQ(got.status, status_of(want)) << show(x);
    }
}

TEST(ExtendedConversions, RandomDoublesConvertExactly) {
    std::mt19937_64 rng(31337);
    for (int i = 0; i < 100000; ++i) {
        uint64_t bits = rng();
        // Clearing the top bit of an exponent field of all ones leaves 0x3ff, an ordinary finite
        // number, so no draw is thrown away.
        if ((bits >> 52 & 0x7ff) == 0x7ff) bits &= ~(uint64_t(1) << 62);  // no NaN or infinity
        if (i % 4 == 0) bits &= ~(uint64_t(0x7ff) << 52);                 // subnormals
        double v;
        std::memcpy(&v, &bits, sizeof v);
        Big want;
        mpfr_set_d(want.get(), v, MPFR_RNDN);
        ASSERT_TRUE(same(extended_from_double(v), want.extended())) << std::hex << bits;
    }
}

TEST(ExtendedTruncation, IntegerPartNearIntegers) {
    struct Case {
        const char* name;
        Extended x;
        Extended want;
        // The magnitude of the integer part, so -2.5 has 2. Entries with an exponent of 64 or
        // more, and infinity, carry a 0 that is not compared.
        uint64_t as_uint;
    } cases[] = {
        {"just_below_one", pos(-1, all_ones), Extended::zero(), 0},
        {"one", pos(0, top_bit), pos(0, top_bit), 1},
        {"just_above_one", pos(0, top_bit | 1), pos(0, top_bit), 1},
        {"just_below_two", pos(0, all_ones), pos(0, top_bit), 1},
        {"half", pos(-1, top_bit), Extended::zero(), 0},
        {"minus_half_keeps_sign", neg(-1, top_bit), -Extended::zero(), 0},
        {"minus_two_and_a_half", neg(1, 0xa000000000000000), neg(1, top_bit), 2},
        {"tiny", pos(-3000, top_bit), Extended::zero(), 0},
        {"ten_to_8_minus_ulp", pos(26, 0xbebc1fffffffffff), pos(26, 0xbebc1fe000000000), 99999999},
        {"ten_to_8_plus_ulp", pos(26, 0xbebc200000000001), pos(26, 0xbebc200000000000), 100000000},
        {"just_below_two_to_63", pos(62, all_ones), pos(62, all_ones - 1), (uint64_t(1) << 63) - 1},
        {"largest_uint64", pos(63, all_ones), pos(63, all_ones), all_ones},
        {"large_is_integer", pos(200, top_bit | 5), pos(200, top_bit | 5), 0},
        {"zero", Extended::zero(), Extended::zero(), 0},
        {"infinity", Extended::infinity(), Extended::infinity(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With exponent e from 0 to 62, the low 63 - e bits are the fraction. For
        // ten_to_8_minus_ulp e is 26, so 37 bits go, and 0xbebc1fffffffffff becomes
        // 0xbebc1fe000000000, which is 99999999.
        EXPECT_TRUE(same(extended_trunc(c.x), c.want));
        if (c.x.is_finite()) {
            Big x(c.x), t;
            mpfr_trunc(t.get(), x.get());
            EXPECT_TRUE(same(t.extended(), c.want)) << "table entry disagrees with MPFR";
            // From exponent 64 on the integer part no longer fits in 64 bits, so the conversion is
            // not called.
            if (c.x.exponent < 64) {
                EXPECT_EQ(extended_to_uint64(c.x), c.as_uint);
            }
        }
    }
}

// Exponents from -8 to 71 cover values below one, every possible number of fraction bits, and
// values that are already integers.
TEST(ExtendedTruncation, RandomMatchesOracle) {
    std::mt19937_64 rng(65537);
    for (int i = 0; i < 100000; ++i) {
        const Extended x = random_extended(rng, int32_t(rng() % 80) - 8);
        Big big(x), t;
        mpfr_trunc(t.get(), big.get());
        const Extended want = t.extended();
        ASSERT_TRUE(same(extended_trunc(x), want)) << show(x);
        if (x.exponent < 64) {  // the magnitude of the integer part
            // This overwrites t, so the signed result had to be read into want beforehand.
            mpfr_abs(t.get(), t.get(), MPFR_RNDN);
            ASSERT_EQ(extended_to_uint64(x), mpfr_get_uj(t.get(), MPFR_RNDN)) << show(x);
        }
    }
}

TEST(ExtendedComparison, OrdersByValue) {
    const Extended inf = Extended::infinity();
    // Ascending; neighbours differ in one field only.
    const Extended ascending[] = {
        -inf,           neg(100, top_bit), neg(3, all_ones), neg(3, top_bit | 1), neg(3, top_bit),
        neg(-5, top_bit), Extended::zero(), pos(-5, top_bit), pos(3, top_bit), pos(3, top_bit | 1),
        pos(3, all_ones), pos(100, top_bit), inf,
    };
    const int n = int(std::size(ascending));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            SCOPED_TRACE(show(ascending[i]) + " vs " + show(ascending[j]));
            // Each index stands for the rank of its value, so comparing i with j gives the
            // expected ordering for every pair, in both orders and against itself.
            EXPECT_EQ(ascending[i] <=> ascending[j], i <=> j);
            EXPECT_EQ(ascending[i] == ascending[j], i == j);
        }
    }
    // Minus zero is tested apart from the array: it equals +0, so two positions would hold the
    // same value and the ranks would no longer match.
    EXPECT_TRUE(-Extended::zero() == Extended::zero());
    EXPECT_FALSE(-Extended::zero() < Extended::zero());
}

TEST(ExtendedComparison, RandomMatchesOracle) {
    std::mt19937_64 rng(4099);
    for (int i = 0; i < 100000; ++i) {
        const Extended a = random_extended(rng, int32_t(rng() % 5) - 2);
        // Often the same magnitude or a one-bit neighbour.
        Extended b = random_extended(rng, int32_t(rng() % 5) - 2);
        // The low bit flips about half the time and the sign is drawn anew, giving equal values,
        // neighbours one unit apart, and the same magnitudes with opposite signs.
        if (i % 3 == 0) b = X(rng() & 1, a.exponent, a.significand ^ (rng() & 1));
        Big x(a), y(b);
        const int want = mpfr_cmp(x.get(), y.get());
        // Only the sign of mpfr_cmp's result has a meaning, so it is compared with 0 to get an
        // ordering.
        ASSERT_EQ(a <=> b, want <=> 0) << show(a) << " vs " << show(b);
    }
}

// 10^n at 64 bits as MPFR rounds it.
Extended mpfr_power_of_ten(unsigned long n) {
    Big p;
    mpfr_ui_pow_ui(p.get(), 10, n, MPFR_RNDN);
    return p.extended();
}

TEST(PowerOfTenTable, EntriesAreTheRoundedPowers) {
    for (int i = 0; i <= 12; ++i) {
        SCOPED_TRACE(i);
        // Entry i is 10^(2^i), so the last one, i = 12, is 10^4096. Each must be the exact power
        // rounded once, not a product of rounded entries.
        EXPECT_TRUE(same(pow10_table_entry(i), mpfr_power_of_ten(1ul << i)));
    }
    EXPECT_TRUE(same(pow10_table_entry(13), Extended::infinity()));
}

TEST(PowerOfTenTable, PowersFollowTheProductSequence) {
    for (uint32_t k = 0; k < 8192; ++k) {
        Big p, entry;
        mpfr_set_ui(p.get(), 1, MPFR_RNDN);
        // The factors are multiplied from the lowest bit of k upwards, with a rounding after each
        // product. The order is part of what is tested, as rounded products depend on it: k = 28
        // is 10^4 * 10^8 * 10^16. For large k the result may therefore differ from the correctly
        // rounded 10^k.
        for (int i = 0; i <= 12; ++i) {
            if ((k >> i) & 1) {
                mpfr_ui_pow_ui(entry.get(), 10, 1ul << i, MPFR_RNDN);
                mpfr_mul(p.get(), p.get(), entry.get(), MPFR_RNDN);
            }
        }
        ASSERT_TRUE(same(pow10(k), p.extended())) << "k = " << k;
    }
    // 8192 is the first exponent to need bit 13, beyond the last finite entry. The next check has
    // low bits set as well, which must not bring the result back to a finite value.
    EXPECT_TRUE(same(pow10(8192), Extended::infinity()));
    EXPECT_TRUE(same(pow10(8192 + 5), Extended::infinity()));
    EXPECT_TRUE(same(pow10(UINT32_MAX), Extended::infinity()));
}

TEST(PowerOfTenTable, ExactUpTo27) {
    mpfr_t exact;
    mpfr_init2(exact, 256);
    for (uint32_t k = 0; k <= 28; ++k) {
        SCOPED_TRACE(k);
        mpfr_ui_pow_ui(exact, 10, k, MPFR_RNDN);  // exact at 256 bits
        Big p(pow10(k));
        // 10^k is 5^k * 2^k, so only 5^k needs significand bits: 5^27 takes 63 and fits, 5^28
        // takes 66 and does not. The loop goes to 28 so that the limit itself is checked, with
        // equality required up to 27 and refused after it.
        EXPECT_EQ(mpfr_cmp(p.get(), exact) == 0, k <= 27);
    }
    mpfr_clear(exact);
}

}  // namespace
}  // namespace talpo
