// An unsigned 128-bit integer as two 64-bit halves, for compilers that have
// no such type of their own (GCC and Clang on 32-bit targets). It behaves as
// `unsigned __int128` does, arithmetic modulo 2^128, for the operations the
// project uses and no others: division and remainder take a 64-bit divisor
// only. wide.h decides which of the two types the code gets.
#pragma once

#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>
#include <type_traits>

namespace talpo {

class PortableU128 {
public:
    constexpr PortableU128() = default;
    // Implicit from every integer type, a negative value sign-extended, as
    // the integer conversions of the built-in type do.
    template <std::integral T>
    constexpr PortableU128(T v)  // NOLINT(google-explicit-constructor)
        : hi_(sign_fill(v)), lo_(uint64_t(v)) {}
    static constexpr PortableU128 from_halves(uint64_t hi, uint64_t lo) {
        PortableU128 r;
        r.hi_ = hi;
        r.lo_ = lo;
        return r;
    }

    constexpr uint64_t high() const { return hi_; }
    constexpr uint64_t low() const { return lo_; }

    // A narrower integer keeps the low bits; bool asks for nonzero.
    template <std::integral T>
    explicit constexpr operator T() const {
        return T(lo_);
    }
    explicit constexpr operator bool() const { return (hi_ | lo_) != 0; }

    friend constexpr PortableU128 operator+(PortableU128 a, PortableU128 b) {
        const uint64_t lo = a.lo_ + b.lo_;
        return from_halves(a.hi_ + b.hi_ + uint64_t(lo < a.lo_), lo);
    }
    friend constexpr PortableU128 operator-(PortableU128 a, PortableU128 b) {
        return from_halves(a.hi_ - b.hi_ - uint64_t(a.lo_ < b.lo_), a.lo_ - b.lo_);
    }
    // The low 128 bits of the product.
    friend constexpr PortableU128 operator*(PortableU128 a, PortableU128 b) {
        PortableU128 r = multiply(a.lo_, b.lo_);
        r.hi_ += a.hi_ * b.lo_ + a.lo_ * b.hi_;
        return r;
    }

    friend constexpr PortableU128 operator&(PortableU128 a, PortableU128 b) {
        return from_halves(a.hi_ & b.hi_, a.lo_ & b.lo_);
    }
    friend constexpr PortableU128 operator|(PortableU128 a, PortableU128 b) {
        return from_halves(a.hi_ | b.hi_, a.lo_ | b.lo_);
    }
    friend constexpr PortableU128 operator^(PortableU128 a, PortableU128 b) {
        return from_halves(a.hi_ ^ b.hi_, a.lo_ ^ b.lo_);
    }
    friend constexpr PortableU128 operator~(PortableU128 a) { return from_halves(~a.hi_, ~a.lo_); }

    // The shift count must be below 128, as for the built-in type.
    template <std::integral S>
    friend constexpr PortableU128 operator<<(PortableU128 a, S count) {
        const unsigned s = unsigned(count);
        if (s == 0) return a;
        if (s >= 64) return from_halves(a.lo_ << (s - 64), 0);
        return from_halves(a.hi_ << s | a.lo_ >> (64 - s), a.lo_ << s);
    }
    template <std::integral S>
    friend constexpr PortableU128 operator>>(PortableU128 a, S count) {
        const unsigned s = unsigned(count);
        if (s == 0) return a;
        if (s >= 64) return from_halves(0, a.hi_ >> (s - 64));
        return from_halves(a.hi_ >> s, a.lo_ >> s | a.hi_ << (64 - s));
    }

    constexpr PortableU128& operator+=(PortableU128 b) { return *this = *this + b; }
    constexpr PortableU128& operator-=(PortableU128 b) { return *this = *this - b; }
    constexpr PortableU128& operator*=(PortableU128 b) { return *this = *this * b; }
    constexpr PortableU128& operator&=(PortableU128 b) { return *this = *this & b; }
    constexpr PortableU128& operator|=(PortableU128 b) { return *this = *this | b; }
    constexpr PortableU128& operator^=(PortableU128 b) { return *this = *this ^ b; }
    template <std::integral S>
    constexpr PortableU128& operator<<=(S count) { return *this = *this << count; }
    template <std::integral S>
    constexpr PortableU128& operator>>=(S count) { return *this = *this >> count; }

    friend constexpr bool operator==(PortableU128 a, PortableU128 b) { return a.hi_ == b.hi_ && a.lo_ == b.lo_; }
    friend constexpr std::strong_ordering operator<=>(PortableU128 a, PortableU128 b) {
        if (a.hi_ != b.hi_) return a.hi_ <=> b.hi_;
        return a.lo_ <=> b.lo_;
    }

    // The full product of two 64-bit numbers, from four 32-bit ones.
    static constexpr PortableU128 multiply(uint64_t a, uint64_t b) {
        const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
        const uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
        const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
        // At most 3 * (2^32 - 1): no carry out of 64 bits.
        const uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
        return from_halves(p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFFu));
    }

private:
    template <std::integral T>
    static constexpr uint64_t sign_fill(T v) {
        if constexpr (std::is_signed_v<T>) {
            return v < 0 ? ~uint64_t(0) : 0;
        } else {
            return 0;
        }
    }

    uint64_t hi_ = 0;
    uint64_t lo_ = 0;
};

namespace portable_u128_detail {

// (u1 * 2^64 + u0) / v for u1 < v, so that the quotient fits 64 bits: two
// 32-bit quotient digits, each estimated from the divisor's top half
// (shifted to have its top bit set) and corrected at most twice.
constexpr uint64_t divide_below(uint64_t u1, uint64_t u0, uint64_t v, uint64_t& remainder) {
    constexpr uint64_t base = uint64_t(1) << 32;
    const unsigned s = unsigned(std::countl_zero(v));
    v <<= s;
    const uint64_t vn1 = v >> 32, vn0 = v & 0xFFFFFFFFu;
    const uint64_t un32 = s == 0 ? u1 : (u1 << s) | (u0 >> (64 - s));
    const uint64_t un10 = u0 << s;
    const uint64_t un1 = un10 >> 32, un0 = un10 & 0xFFFFFFFFu;

    uint64_t q1 = un32 / vn1;
    uint64_t rhat = un32 - q1 * vn1;
    while (q1 >= base || q1 * vn0 > base * rhat + un1) {
        --q1;
        rhat += vn1;
        if (rhat >= base) break;
    }
    // Modulo 2^64, the partial remainder, which is below v.
    const uint64_t un21 = un32 * base + un1 - q1 * v;
    uint64_t q0 = un21 / vn1;
    rhat = un21 - q0 * vn1;
    while (q0 >= base || q0 * vn0 > base * rhat + un0) {
        --q0;
        rhat += vn1;
        if (rhat >= base) break;
    }
    remainder = (un21 * base + un0 - q0 * v) >> s;
    return q1 * base + q0;
}

}  // namespace portable_u128_detail

struct PortableDivision {
    PortableU128 quotient;
    uint64_t remainder;
};

// n / d and n % d; d must not be 0.
constexpr PortableDivision divide(PortableU128 n, uint64_t d) {
    if (n.high() == 0) return {n.low() / d, n.low() % d};
    uint64_t r = 0;
    const uint64_t q_low = portable_u128_detail::divide_below(n.high() % d, n.low(), d, r);
    return {PortableU128::from_halves(n.high() / d, q_low), r};
}

constexpr PortableU128 operator/(PortableU128 n, uint64_t d) { return divide(n, d).quotient; }
constexpr PortableU128 operator%(PortableU128 n, uint64_t d) { return divide(n, d).remainder; }

}  // namespace talpo
