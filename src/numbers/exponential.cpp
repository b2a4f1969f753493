#include "numbers/exponential.h"

#include <bit>
#include <cassert>
#include <cstdint>

#include "conditions/conditions.h"
#include "extended/binary64.h"
#include "extended/exp2m1.h"

namespace talpo::exponential_detail {

using binary64::fraction_field;
using binary64::hidden_bit;

// m * 2^n for m's bits where the result is not a normal double: m's 53 bits
// rounded once to the multiple of 2^-1074, ties to even; a carry into bit 52
// gives the smallest normal, as it should.
[[gnu::noinline]] double scale_outside_normal(uint64_t m, int64_t n) {
    assert(m >= std::bit_cast<uint64_t>(0.5) && m <= std::bit_cast<uint64_t>(2.0));
    const int64_t field = int64_t(m >> 52) + n;
    if (field > 2046) return std::bit_cast<double>(uint64_t(0x7ff) << 52);
    if (field >= 1) return std::bit_cast<double>(m + (uint64_t(n) << 52));
    const uint64_t mantissa = (m & fraction_field) | hidden_bit;
    const int64_t shift = 1 - field;  // >= 1
    if (shift > 53) return 0.0;
    const uint64_t kept = mantissa >> shift;
    const uint64_t rest = mantissa & ((uint64_t(1) << shift) - 1);
    const uint64_t half = uint64_t(1) << (shift - 1);
    return std::bit_cast<double>(kept + ((rest > half) | ((rest == half) & (kept & 1))));
}

// |y| < 2^-9: n = 0 and f = y = q * 2^-s, exact in a double since q has at
// most 53 significant bits and s <= 112.
[[gnu::noinline]] double exponential_small(uint64_t q, int s, bool negative) {
    assert(q <= uint64_t(1) << 53 && s > 62 && s <= 112);
    const double magnitude = double(q) * std::bit_cast<double>(uint64_t(1023 - s) << 52);
    return std::bit_cast<double>(one_plus_bits(exp2m1(negative ? -magnitude : magnitude)));
}

[[gnu::noinline]] double exponential_edge(double x) {
    if (x > upper_limit) raise_condition(KO_02);
    if (x <= lower_limit) return 0.0;
    if (x != x) return x;
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    if ((bits & ~sign_bit) < tiny_bits) return 1.0;
    return exponential_core<true>(bits);
}

}  // namespace talpo::exponential_detail
