#include "extended/extended.h"

namespace talpo {

using extended_detail::u128;

Extended operator/(const Extended& a, const Extended& b) {
    const bool negative = a.negative != b.negative;
    if (!a.is_finite() || !b.is_finite()) [[unlikely]] {
        if (a.is_zero() || b.is_infinity()) return extended_detail::signed_zero(negative);
        return extended_detail::signed_infinity(negative);
    }
    // The numerator is shifted so that the quotient has exactly 64 bits; the
    // remainder then decides the rounding against half the divisor. It is
    // never exactly half: the dividend's odd part would have to be a 65-bit
    // odd number times the divisor's odd part, so there are no ties.
    const uint64_t sa = a.significand, sb = b.significand;
    const unsigned ge = sa >= sb;
    const u128 numerator = u128(sa) << (64 - ge);
    uint64_t q = uint64_t(numerator / sb);
    const uint64_t r = uint64_t(numerator - u128(q) * sb);
    // The exact quotient stays below 2^64 - 1 unless it is an integer, so
    // rounding up never carries out.
    q += uint64_t(r > sb - r);
    return extended_detail::finish(negative, int64_t(a.exponent) - b.exponent - int64_t(1 - ge), q);
}

DoubleResult extended_to_double(const Extended& a) {
    using Status = DoubleResult::Status;
    const uint64_t sign = uint64_t(a.negative) << 63;
    constexpr uint64_t infinity_bits = uint64_t(0x7ff) << 52;
    if (a.is_zero()) return {Status::zero, std::bit_cast<double>(sign)};
    const int32_t e = a.exponent;
    if (a.is_infinity() || e > 1023) return {Status::infinite, std::bit_cast<double>(sign | infinity_bits)};
    // Below 2^-1075 even the smallest subnormal is more than twice the value.
    if (e < -1075) return {Status::zero, std::bit_cast<double>(sign)};
    // A subnormal keeps fewer bits: the shift grows from 11 up to 64.
    const unsigned shift = e >= -1022 ? 11u : unsigned(-1011 - e);
    uint64_t q = uint64_t(u128(a.significand) >> shift);
    const uint64_t rem = uint64_t(u128(a.significand) - (u128(q) << shift));
    const uint64_t half = uint64_t(1) << (shift - 1);
    q += uint64_t(rem > half) | (uint64_t(rem == half) & q & 1);
    // The leading bit of q adds one to the biased exponent field, and a carry
    // out of the significand (into the next binade, the smallest normal or
    // infinity) falls into place by the same addition.
    const uint64_t bits = e >= -1022 ? (uint64_t(e + 1022) << 52) + q : q;
    const uint64_t field = bits >> 52;
    const Status status = field == 0x7ff ? Status::infinite
                          : field != 0   ? Status::normal
                          : bits != 0    ? Status::subnormal
                                         : Status::zero;
    return {status, std::bit_cast<double>(sign | bits)};
}

}  // namespace talpo
