// 2^f - 1 for |f| <= 0.5, the primitive under the exponential.
#pragma once

#include <cassert>
#include <cstdint>

#include "extended/exp2m1_tables.h"
#include "extended/extended.h"

namespace talpo {

// The exact value of 2^f - 1, correctly rounded to nearest-even at 64
// significant bits, the same bits on every machine. f must satisfy
// |f| <= 0.5; f = 0 (either sign) gives +0.
Extended exp2m1(double f);

// 1 + r for r = exp2m1(f), the exact sum rounded once to double, as the
// double's bits; r must be zero or below 1/2 in magnitude.
uint64_t one_plus_bits(const Extended& r);

namespace exp2m1_detail {

// From exp2m1_tables.h, for exp2m1_split below:
// step_table[j + 128]: T = 2^(j/256) for j = -128 .. 128 as T - 1 at scale 2^-64,
// T ln 2 at scale 2^-63, and the nearest double.
// quadratic_coefficients[k - 2]: the Taylor coefficients c_k = ln2^k / k! for k = 2 .. 5,
// nearest doubles, each scaled by a power of two for the units of
// exp2m1_split: for f = j/256 + u * 2^-64 the term T c_k (u * 2^-64)^k is
// T u^k (c_k * 2^-64(k-1)) units of 2^-64, so c_k is held times 2^-64(k-1).

// The exponential decides 1 + r without r where exp2m1_split lies more
// than this many 4096ths of the double's last place from a midpoint: 2^-61
// above 1, 2^-62 below, where its error and the 64-bit rounding of r
// together stay below 3 * 2^-64.
inline constexpr uint64_t round_margin = 8;

uint64_t one_plus_exp2m1_slow(int64_t j, int64_t t);

}  // namespace exp2m1_detail

// exp2m1_split takes f = j/256 + t, |t| <= 2^-9 (here t is its argument t
// times 2^-64), T = 2^(j/256):
//   2^f - 1 = (T - 1) + T ln2 t + T t^2 Q(t),
//   Q(t) = ln2^2/2 + ln2^3/6 t + ln2^4/24 t^2 + ln2^5/120 t^3 + ...
// The first two terms are integers, the third (below 2^-19.5) a double.
// Its errors in units of 2^-64:
//   T - 1 rounded to nearest                                 <= 0.5
//   T ln2 rounded at 2^-63, times |t| <= 2^-9                <= 0.002
//   the lower half of the product T ln2 t dropped            <  1
//   Q cut after t^3: the rest is below T (ln2 |t|)^6 / 719   <= 0.224
//   T, the coefficients and the operations rounded to double,
//     together 7.01 * 2^-53 of T t^2 Q <= 2^-19.55           <= 0.019
//   the third term converted toward zero                     <  1
// Together below 2.75. The 64-bit rounding of r adds at most 2^-66 (0.25),
// so 1 + r and the approximation round alike unless the approximation lies
// within 3 units of a midpoint. The products of the double steps stay far
// inside the normal range for all the powers of two in quadratic_coefficients.
//
// 2^f - 1 for f = j/256 + t * 2^-64, |j| <= 128, |t| <= 2^55, |f| <= 1/2,
// at scale 2^-64 and less than 2.75 units from the exact value (the proof
// is above). The same bits on every machine: the double steps are
// IEEE roundings to nearest in a fixed order.
inline int64_t exp2m1_split(int64_t j, int64_t t) {
    assert(j >= -128 && j <= 128 && t >= -(int64_t(1) << 55) && t <= int64_t(1) << 55);
    const exp2m1_detail::Step& step = exp2m1_detail::step_table[j + 128];
    const int64_t linear = mul_high(step.times_ln2, t * 2);
    const double u = double(t);
    const double* k = exp2m1_detail::quadratic_coefficients;
    const double uu = u * u;
    const double quadratic = (step.value * uu) * ((k[1] * u + k[0]) + uu * (k[3] * u + k[2]));
    return step.less_one + linear + int64_t(quadratic);
}

// The double nearest 1 + s * 2^-64 (in [1/2, 3/2) for every s) as its
// bits, or 0 when it lies within `margin` 4096ths of its last place from a
// midpoint.
inline uint64_t round_one_plus(int64_t s, uint64_t margin) {
    assert(margin < 0x800);
    // Below 1 the top bit of 2^64 + s is always set: shifted out, the
    // fraction lines up with the one above 1.
    const unsigned below = unsigned(uint64_t(s) >> 63);
    const uint64_t w = uint64_t(s) << below;
    const uint64_t rest = w & 0xfff;
    if (rest - (0x800 - margin) <= 2 * margin) [[unlikely]] return 0;
    // A carry out of the fraction moves into the exponent, as it should.
    return (uint64_t(1023 - below) << 52) + (w >> 12) + (rest > 0x800);
}

// m = 1 + r for r = 2^f - 1 rounded to 64 bits, f as for exp2m1_split and
// with at most 53 significant bits: the exact sum rounded once to double,
// as its bits.
inline uint64_t one_plus_exp2m1_bits(int64_t j, int64_t t) {
    const uint64_t m = round_one_plus(exp2m1_split(j, t), exp2m1_detail::round_margin);
    if (m != 0) [[likely]] return m;
    return exp2m1_detail::one_plus_exp2m1_slow(j, t);
}

// For tests: which way a result was found, and the slow way on its own.
namespace exp2m1_detail {

enum class Path : uint8_t { fast, wide, wider };
struct Traced {
    Extended value;
    Path path;
};
// The fast path keeps its rounding when the bits below the significand lie
// more than 2^margin_bits units of the 128th bit of the normalised
// approximation from the midpoint.
inline constexpr int fast_margin_bits = 16;
Traced exp2m1_traced(double f, int margin_bits = fast_margin_bits);

// The full series with `limbs` fraction limbs (5 or 9); false when it cannot
// tell the rounding at that width.
bool exp2m1_series(double f, int limbs, Extended& out);

}  // namespace exp2m1_detail

}  // namespace talpo
