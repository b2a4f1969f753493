// The extended value: a binary floating-point number with a 64-bit significand
// (explicit leading bit) and an exponent far wider than binary64's, computed in
// integer arithmetic only, so that every processor gives the same bits.
//
// Every operation that can be inexact rounds to nearest, ties to even, at 64
// significant bits. Nothing here overflows or underflows in the ranges the
// conversions and the exponential meet (the exponent is a 32-bit integer; a
// product or quotient beyond it saturates to infinity or zero).
//
// There is no NaN. The operations the conversions never meet give a fixed
// result instead: 0 * infinity is 0, infinity - infinity keeps the left
// operand, infinity / infinity is 0, and x / 0 is infinity.
//
// The hot operations are defined here, inline and constexpr; division and the
// conversion to double live in extended.cpp.
#pragma once

#include <bit>
#include <cassert>
#include <compare>
#include <cstdint>

#include "extended/binary64.h"
#include "extended/wide.h"

namespace talpo {

struct Extended {
    enum class Kind : uint8_t { zero, finite, infinity };

    // value = (-1)^negative * significand * 2^(exponent - 63) for finite values;
    // a finite value has bit 63 of its significand set.
    Kind kind = Kind::zero;
    bool negative = false;
    int32_t exponent = 0;
    uint64_t significand = 0;

    static constexpr Extended zero() { return {}; }
    static constexpr Extended infinity() { return {Kind::infinity, false, 0, 0}; }
    // The finite value significand * 2^(exponent - 63); significand must have bit 63 set.
    static constexpr Extended make(bool negative, int32_t exponent, uint64_t significand) {
        assert(significand >> 63 == 1);
        return {Kind::finite, negative, exponent, significand};
    }

    constexpr bool is_zero() const { return kind == Kind::zero; }
    constexpr bool is_finite() const { return kind == Kind::finite; }
    constexpr bool is_infinity() const { return kind == Kind::infinity; }
};

namespace extended_detail {

using talpo::u128;

constexpr Extended signed_zero(bool negative) { return {Extended::Kind::zero, negative, 0, 0}; }
constexpr Extended signed_infinity(bool negative) {
    return {Extended::Kind::infinity, negative, 0, 0};
}

constexpr int clz128(u128 v) {
    const uint64_t hi = uint64_t(v >> 64);
    return hi != 0 ? std::countl_zero(hi) : 64 + std::countl_zero(uint64_t(v));
}

// A finite result with the exponent taken wide, so that a sum of two 32-bit
// exponents cannot wrap.
constexpr Extended finish(bool negative, int64_t exponent, uint64_t significand) {
    if (uint64_t(exponent - INT32_MIN) > UINT32_MAX) [[unlikely]] {
        return exponent > 0 ? signed_infinity(negative) : signed_zero(negative);
    }
    return Extended::make(negative, int32_t(exponent), significand);
}

// r has bit 127 set and stands for r * 2^(exponent - 127); everything below
// the top 64 bits is the rounding information (bit 0 may be a sticky bit).
constexpr Extended round_wide(bool negative, int64_t exponent, u128 r) {
    assert(r >> 127 == 1);
    constexpr uint64_t half = uint64_t(1) << 63;
    uint64_t hi = uint64_t(r >> 64);
    const uint64_t lo = uint64_t(r);
    hi += uint64_t(lo > half) | (uint64_t(lo == half) & hi & 1);
    // All ones rounded up wraps to 0: the result is the next power of two.
    const uint64_t carry = hi == 0;
    return finish(negative, exponent + int64_t(carry), hi | (carry << 63));
}

// a + b when b carries the sign b_negative (its own sign is ignored).
constexpr Extended add_special(const Extended& a, const Extended& b, bool b_negative) {
    if (a.is_infinity()) return a;
    if (b.is_infinity()) return signed_infinity(b_negative);
    if (a.is_zero()) {
        if (b.is_zero()) return Extended::zero();
        return Extended::make(b_negative, b.exponent, b.significand);
    }
    return a;  // b is zero
}

constexpr Extended add_signed(const Extended& a, const Extended& b, bool b_negative) {
    if (!a.is_finite() || !b.is_finite()) [[unlikely]] return add_special(a, b, b_negative);
    const bool subtract = a.negative != b_negative;
    if (a.exponent == b.exponent) {
        // One binade: a difference is exact (x minus its integer part is the
        // common case), a sum has one bit too many.
        const uint64_t sa = a.significand, sb = b.significand;
        if (subtract) {
            const bool a_larger = sa >= sb;
            const uint64_t r = a_larger ? sa - sb : sb - sa;
            if (r == 0) return Extended::zero();
            const int lz = std::countl_zero(r);
            return finish(a_larger ? a.negative : b_negative, int64_t(a.exponent) - lz, r << lz);
        }
        const uint64_t sum = sa + sb;  // the carry out is always 1
        uint64_t q = (sum >> 1) | (uint64_t(1) << 63);
        q += sum & q & 1;  // a tie, to even; it cannot carry out
        return finish(a.negative, int64_t(a.exponent) + 1, q);
    }
    const bool swap = a.exponent < b.exponent;
    const bool negative = swap ? b_negative : a.negative;
    const int32_t ea = swap ? b.exponent : a.exponent;
    const int32_t eb = swap ? a.exponent : b.exponent;
    const uint64_t sa = swap ? b.significand : a.significand;
    const uint64_t sb = swap ? a.significand : b.significand;
    // The larger operand's top bit sits at bit 125, leaving room for the
    // carry. The smaller one, shifted right by d, keeps bit 0 free as a sticky
    // bit, so the approximated sum is odd whenever it is inexact and rounds
    // as the exact sum does (the cancellation that moves the top bit by more
    // than one needs d = 1, where nothing is lost). From d = 66 on, the
    // smaller operand is below a quarter of the larger one's ulp and the
    // result is the larger one, so d is capped there.
    const uint64_t d = uint64_t(int64_t(ea) - eb);
    const unsigned shift = d > 66 ? 66 : unsigned(d);
    const unsigned lost_bits = shift > 61 ? shift - 61 : 0;
    const u128 big = u128(sa) << 62;
    const u128 kept = (u128(sb) << 61) >> shift;
    const u128 lost = (sb & ((uint64_t(1) << lost_bits) - 1)) != 0;
    const u128 aligned = (kept << 1) | lost;
    const u128 r = subtract ? big - aligned : big + aligned;  // never 0
    const int lz = clz128(r);
    return round_wide(negative, int64_t(ea) + 2 - lz, r << lz);
}

}  // namespace extended_detail

// Exact conversions. The double must not be NaN; an infinity gives +/-infinity,
// a subnormal its exact normalised value.
constexpr Extended extended_from_double(double v) {
    assert(v == v);
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    const bool negative = (bits >> 63) != 0;
    const uint32_t field = uint32_t(bits >> 52) & 0x7ff;
    const uint64_t fraction = bits & binary64::fraction_field;
    if (field == 0x7ff) return extended_detail::signed_infinity(negative);
    if (field == 0) {
        if (fraction == 0) return extended_detail::signed_zero(negative);
        const int lz = std::countl_zero(fraction);
        return Extended::make(negative, -1011 - lz, fraction << lz);
    }
    return Extended::make(negative, int32_t(field) - 1023, (fraction | uint64_t(1) << 52) << 11);
}

constexpr Extended extended_from_uint64(uint64_t v) {
    if (v == 0) return Extended::zero();
    const int lz = std::countl_zero(v);
    return Extended::make(false, 63 - lz, v << lz);
}

constexpr Extended extended_from_int64(int64_t v) {
    const bool negative = v < 0;
    Extended r = extended_from_uint64(negative ? 0 - uint64_t(v) : uint64_t(v));
    r.negative = negative;
    return r;
}

// Rounded to nearest-even at 64 bits. An exact zero result of add/sub is +0.
constexpr Extended operator+(const Extended& a, const Extended& b) {
    return extended_detail::add_signed(a, b, b.negative);
}
constexpr Extended operator-(const Extended& a, const Extended& b) {
    return extended_detail::add_signed(a, b, !b.negative);
}

constexpr Extended operator*(const Extended& a, const Extended& b) {
    using extended_detail::u128;
    const bool negative = a.negative != b.negative;
    if (!a.is_finite() || !b.is_finite()) [[unlikely]] {
        if (a.is_zero() || b.is_zero()) return extended_detail::signed_zero(negative);
        return extended_detail::signed_infinity(negative);
    }
    const u128 p = u128(a.significand) * b.significand;  // exact, in [2^126, 2^128)
    const unsigned top = unsigned(p >> 127);
    return extended_detail::round_wide(negative, int64_t(a.exponent) + b.exponent + top,
                                       p << (1 - top));
}

Extended operator/(const Extended& a, const Extended& b);  // x / 0 is infinity, as above

constexpr Extended operator-(const Extended& a) {  // exact
    Extended r = a;
    r.negative = !a.negative;
    return r;
}

// Integer part, by truncation toward zero (exact).
constexpr Extended extended_trunc(const Extended& a) {
    if (!a.is_finite() || a.exponent >= 63) return a;
    if (a.exponent < 0) return extended_detail::signed_zero(a.negative);
    return Extended::make(a.negative, a.exponent,
                          a.significand & (~uint64_t(0) << (63 - a.exponent)));
}

// The integer part as an unsigned integer; |a| must be below 2^64.
constexpr uint64_t extended_to_uint64(const Extended& a) {
    assert(!a.is_infinity() && (!a.is_finite() || a.exponent < 64));
    if (!a.is_finite() || a.exponent < 0) return 0;
    return a.significand >> (63 - a.exponent);
}

// Numeric comparison; +0 and -0 are equal.
constexpr std::partial_ordering operator<=>(const Extended& a, const Extended& b) {
    const bool a_negative = a.negative && !a.is_zero();
    const bool b_negative = b.negative && !b.is_zero();
    if (a_negative != b_negative) {
        return a_negative ? std::partial_ordering::less : std::partial_ordering::greater;
    }
    std::strong_ordering magnitude = a.kind <=> b.kind;
    if (magnitude == 0 && a.is_finite()) {
        magnitude = a.exponent <=> b.exponent;
        if (magnitude == 0) magnitude = a.significand <=> b.significand;
    }
    return a_negative ? 0 <=> magnitude : magnitude;
}
constexpr bool operator==(const Extended& a, const Extended& b) { return (a <=> b) == 0; }

// Conversion to double, rounded to nearest-even once, as IEEE binary64
// rounding does (gradual underflow included).
struct DoubleResult {
    enum class Status : uint8_t { normal, zero, subnormal, infinite };
    Status status;
    double value;
};
DoubleResult extended_to_double(const Extended& a);

}  // namespace talpo
