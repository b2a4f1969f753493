// The one exponential of the program. It is not correctly rounded: the
// argument times log2(e) is rounded to double before the split into
// integer and fraction, and that rounding shows in the table's digits.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>

#include "extended/binary64.h"
#include "extended/exp2m1.h"
#include "extended/wide.h"

namespace talpo {

// The common path is here so that a panel's thirteen calls, inlined, load
// its constants once; the rare arguments go to exponential.cpp.
namespace exponential_detail {

using binary64::sign_bit;

inline constexpr double upper_limit = 709.7827128933839;
inline constexpr double lower_limit = -709.7827128933839;
inline constexpr uint64_t log2_e = 0xb8aa3b295c17f0bc;  // log2(e) * 2^63, rounded to nearest
// 2^63: the leading bit of a 64-bit significand, and one half in a 64-bit fraction.
inline constexpr uint64_t top_bit = uint64_t(1) << 63;
// Below 2^-60 the fraction r is under 2^-59 and 1 + r rounds to 1.
inline constexpr uint64_t tiny_bits = uint64_t(1023 - 60) << 52;
inline constexpr uint64_t small_bits = uint64_t(1023 - 10) << 52;
inline constexpr uint64_t large_bits = std::bit_cast<uint64_t>(708.0);

double scale_outside_normal(uint64_t m, int64_t n);
double exponential_small(uint64_t q, int s, bool negative);
double exponential_edge(double x);

// 2^-60 <= |x| <= 709.7827128933839; `checked` for the arguments outside
// [2^-10, 708), where |y| may fall below 2^-9 or m * 2^n below the normal
// range; `negative` where x is known to be below 0, which saves the sign's
// steps.
template <bool checked, bool negative = false>
[[gnu::always_inline]] inline double exponential_core(uint64_t bits) {
    // y = x log2(e): the 53 x 64-bit product, rounded once to double. With
    // the significand at the top of a word, the product's upper half hi lies
    // in [2^62, 2^64); big tells which binade, and the rounding bit is bit
    // 9 + big. No product of x's 53-bit significand and log2_e lies halfway
    // between two roundings (it would need 62 or 63 trailing zero bits; the
    // factors have at most 52 and 2), so rounding half up is rounding to
    // nearest and the lower half is not needed. q may round up to 2^53,
    // which the split below takes as it comes.
    const int field = int(bits >> 52) & 0x7ff;
    const uint64_t hi = uint64_t((u128((bits << 11) | top_bit) * log2_e) >> 64);
    const unsigned big = unsigned(hi >> 63);
    const uint64_t q = ((hi >> (9 + big)) + 1) >> 1;
    const int s = 1075 - field - int(big);  // |y| = q * 2^-s, 42 <= s
    assert(s >= 42);
    if (checked && s > 62) return exponential_small(q, s, (bits >> 63) != 0);

    // y = qs * 2^-s in two's complement; its fraction y - floor(y) at scale
    // 2^-64, whose two lowest bits are zero; t = y - j/256 - n, the low 56
    // bits of the fraction taken as signed, so j rounds half up.
    const uint64_t sign = negative ? ~uint64_t(0) : 0 - (bits >> 63);
    const uint64_t qs = (q ^ sign) - sign;
    const int64_t floor_y = int64_t(qs) >> s;
    const uint64_t fraction = qs << (64 - s);
    const int64_t t = int64_t(qs << (72 - s)) >> 8;
    // n = y to the nearest integer, ties to even.
    const uint64_t up = fraction + (uint64_t(floor_y) & 1) > top_bit;
    const int64_t n = floor_y + int64_t(up);
    const int64_t j = int64_t(((fraction >> 55) + 1) >> 1) - int64_t(up << 8);

    assert(j >= -128 && j <= 128);
    const uint64_t m = one_plus_exp2m1_bits(j, t);
    // m lies in [1/2, 2]: m * 2^n is a normal double for these n.
    if (checked && uint64_t(n + 1021) > 2043) return scale_outside_normal(m, n);
    return std::bit_cast<double>(m + (uint64_t(n) << 52));
}

// The one test that sends the rare arguments aside (small, large, NaN,
// infinite), then the common path. Where x is known to be negative, its
// sign bit is subtracted with the lower limit: any x with the sign bit clear
// wraps around and goes aside too, so the shortcut cannot misroute one.
template <bool negative>
[[gnu::always_inline]] inline double exponential_of_bits(uint64_t bits) {
    const uint64_t from_small = negative ? bits - (sign_bit | small_bits) : (bits & ~sign_bit) - small_bits;
    if (from_small >= large_bits - small_bits) [[unlikely]] {
        return exponential_edge(std::bit_cast<double>(bits));
    }
    assert(!negative || (bits & sign_bit) != 0);
    return exponential_core<false, negative>(bits);
}

}  // namespace exponential_detail

// e^x. Above 709.7827128933839 it raises KO-02; at or below
// -709.7827128933839 it is +0.0.
[[gnu::always_inline]] inline double exponential(double x) {
    return exponential_detail::exponential_of_bits<false>(std::bit_cast<uint64_t>(x));
}

// exponential(v) for the double v with these bits, v below zero: a panel
// stores its thirteen arguments first and hands over their bits, so that
// each call starts from memory instead of waiting on a move between
// registers. Any other v gives exponential(v) as well, by the slower path.
[[gnu::always_inline]] inline double exponential_of_negative(uint64_t bits) {
    return exponential_detail::exponential_of_bits<true>(bits);
}

// e^-(u u), as exponential(-(u * u)) gives it.
[[gnu::always_inline]] inline double exponential_of_negative_square(double u) {
    return exponential_of_negative(std::bit_cast<uint64_t>(-(u * u)));
}

}  // namespace talpo
