#include "table/exponential.h"

#include <bit>
#include <cstdint>

#include "extended/exp2m1.h"
#include "textio/conditions.h"

namespace talpo {

namespace {

using u128 = unsigned __int128;

constexpr double kUpperLimit = 709.7827128933839;
constexpr double kLowerLimit = -709.7827128933839;
constexpr uint64_t kLog2E = 0xb8aa3b295c17f0bc;  // log2(e) * 2^63, rounded to nearest
constexpr uint64_t kMantissaMask = (uint64_t(1) << 52) - 1;

// v rounded to 53 bits, nearest-even; v has its top bit at 'top' (>= 53).
struct Rounded {
    uint64_t mantissa;  // [2^52, 2^53)
    int top;            // weight of the leading bit, as a bit position of v
};
inline Rounded round53(u128 v, int top) {
    const int shift = top - 52;
    uint64_t q = uint64_t(v >> shift);
    const u128 rest = v & ((u128(1) << shift) - 1);
    const u128 half = u128(1) << (shift - 1);
    q += (rest > half) | ((rest == half) & (q & 1));
    if (q >> 53) {
        q >>= 1;
        ++top;
    }
    return {q, top};
}

inline int top_bit(u128 v) {
    const uint64_t hi = uint64_t(v >> 64);
    return hi != 0 ? 127 - std::countl_zero(hi) : 63 - std::countl_zero(uint64_t(v));
}

// m = 1 + r, the exact sum rounded once to double. Below 2^-55 r cannot
// move 1.
void m_from_sum(const Extended& r, uint64_t& mantissa, int& exponent) {
    mantissa = uint64_t(1) << 52;
    exponent = 0;
    if (r.is_finite() && r.exponent >= -55) {
        // At scale 2^-120 both 1 and r (|r| < 1/2, lowest bit >= 2^-118) are exact.
        const u128 one = u128(1) << 120;
        const u128 rr = u128(r.significand) << (r.exponent + 57);
        const u128 sum = r.negative ? one - rr : one + rr;
        const Rounded m = round53(sum, top_bit(sum));
        mantissa = m.mantissa;
        exponent = m.top - 120;
    }
}

// m * 2^exponent below the normal range: m's 53 bits rounded once to the
// multiple of 2^-1074, ties to even; a carry into bit 52 gives the smallest
// normal, as it should.
double exponential_below_normal(uint64_t m_mantissa, int64_t exponent) {
    if (m_mantissa >> 53) {
        m_mantissa >>= 1;
        ++exponent;
        if (exponent == -1022) return std::bit_cast<double>(m_mantissa);  // 2^-1022
    }
    const int64_t shift = -1022 - exponent;  // >= 1
    if (shift > 53) return 0.0;
    const uint64_t kept = m_mantissa >> shift;
    const uint64_t rest = m_mantissa & ((uint64_t(1) << shift) - 1);
    const uint64_t half = uint64_t(1) << (shift - 1);
    const uint64_t rounded = kept + ((rest > half) | ((rest == half) & (kept & 1)));
    return std::bit_cast<double>(rounded);
}

}  // namespace

double exponential(double x) {
    if (x > kUpperLimit) raise_condition(KO_02);
    if (x <= kLowerLimit) return 0.0;
    if (x != x) return x;
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const bool negative = (bits >> 63) != 0;
    const int field = int(bits >> 52) & 0x7ff;
    // Below 2^-60 the fraction r is under 2^-59 and 1 + r rounds to 1.
    if (field < 1023 - 60) return 1.0;

    // y = x log2(e): the 53 x 64-bit product, rounded once to double. The
    // product lies in [2^115, 2^117): its top bit is 116 when big is 1.
    const uint64_t mx = (bits & kMantissaMask) | (uint64_t(1) << 52);
    const u128 product = u128(mx) * kLog2E;
    const uint64_t hi = uint64_t(product >> 64), lo = uint64_t(product);
    const uint64_t big = hi >> 52;
    const uint64_t small = 1 - big;  // shifts, not a branch: big is a coin toss
    // The 53 bits, then the bits below them with the rounding bit on top.
    uint64_t q = hi << small | ((lo >> 63) & small);
    const uint64_t below = lo << small;
    q += (below >> 63) & ((below << 1 != 0) | (q & 1));
    const uint64_t carry = q >> 53;
    q >>= carry;
    // |y| = q * 2^-s; |y| < 1025 makes s >= 42.
    const int s = 1075 - field - int(big) - int(carry);

    int64_t n = 0;
    uint64_t m_mantissa;
    int m_exponent;
    if (s <= 62) [[likely]] {
        // n = y to the nearest integer, ties to even; f = y - n, exact at
        // scale 2^-62.
        const uint64_t whole = q >> s;
        const uint64_t rest = q & ((uint64_t(1) << s) - 1);
        const uint64_t half = uint64_t(1) << (s - 1);
        const uint64_t up = (rest > half) | ((rest == half) & (whole & 1));
        n = int64_t(whole + up);
        int64_t fixed = int64_t((rest - (up << s)) << (62 - s));
        if (negative) {
            n = -n;
            fixed = -fixed;
        }
        // 1 + r rounds to m as 2^f does, unless 2^f lies within 2^-65 of a
        // midpoint between doubles: 2^-70.5 for the approximation and 2^-66
        // for the rounding of r to 64 bits.
        const u128 p = exp2_fixed(fixed);  // 2^f at scale 2^-127
        const uint64_t p_hi = uint64_t(p >> 64), p_lo = uint64_t(p);
        const unsigned top = unsigned(p_hi >> 63);  // 2^f >= 1
        const unsigned cut = 10 + top;              // 53 bits of 2^f above it
        const uint64_t lower = p_hi << (64 - cut) | p_lo >> cut;  // the rounding bit on top
        constexpr uint64_t mid = uint64_t(1) << 63;
        const uint64_t distance = lower > mid ? lower - mid : mid - lower;
        m_exponent = int(top) - 1;
        if (distance > (uint64_t(1) << 52)) [[likely]] {
            // A carry to 2^53 is folded into the exponent by the addition below.
            m_mantissa = (p_hi >> cut) + (lower > mid);
        } else {
            m_from_sum(exp2m1(double(fixed) * 0x1p-62), m_mantissa, m_exponent);
        }
    } else {
        // |y| < 2^-9: n = 0 and f = y, a normal double since |x| >= 2^-60.
        const double f = double(negative ? -int64_t(q) : int64_t(q)) *
                         std::bit_cast<double>(uint64_t(1023 - s) << 52);
        m_from_sum(exp2m1(f), m_mantissa, m_exponent);
    }

    // m * 2^n, exact unless it falls below the normal range. m's leading bit
    // (or the carry that made it 2^53) lands in the exponent field.
    const int64_t exponent = int64_t(m_exponent) + n;
    if (exponent >= -1022) [[likely]] {
        if (exponent > 1023) return std::bit_cast<double>(uint64_t(0x7ff) << 52);
        return std::bit_cast<double>((uint64_t(exponent + 1022) << 52) + m_mantissa);
    }
    return exponential_below_normal(m_mantissa, exponent);
}

}  // namespace talpo
