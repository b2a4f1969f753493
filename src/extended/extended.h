// The extended value: a binary floating-point number with a 64-bit significand
// (explicit leading bit) and an exponent far wider than binary64's, computed in
// integer arithmetic only, so that every processor gives the same bits.
//
// Every operation that can be inexact rounds to nearest, ties to even, at 64
// significant bits. Nothing here overflows or underflows in the ranges the
// conversions and the exponential meet (the exponent is a 32-bit integer).
#pragma once

#include <compare>
#include <cstdint>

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
        return {Kind::finite, negative, exponent, significand};
    }

    bool is_zero() const { return kind == Kind::zero; }
    bool is_finite() const { return kind == Kind::finite; }
    bool is_infinity() const { return kind == Kind::infinity; }
};

// Exact conversions. The double must not be NaN; an infinity gives +/-infinity,
// a subnormal its exact normalised value.
Extended extended_from_double(double v);
Extended extended_from_uint64(uint64_t v);
Extended extended_from_int64(int64_t v);

// Rounded to nearest-even at 64 bits. An exact zero result of add/sub is +0.
Extended operator+(const Extended& a, const Extended& b);
Extended operator-(const Extended& a, const Extended& b);
Extended operator*(const Extended& a, const Extended& b);
Extended operator/(const Extended& a, const Extended& b);  // b must not be zero
Extended operator-(const Extended& a);                      // exact

// Integer part, by truncation toward zero (exact).
Extended extended_trunc(const Extended& a);
// The integer part as an unsigned integer; |a| must be below 2^64.
uint64_t extended_to_uint64(const Extended& a);

// Numeric comparison; +0 and -0 are equal.
std::partial_ordering operator<=>(const Extended& a, const Extended& b);
bool operator==(const Extended& a, const Extended& b);

// Conversion to double, rounded to nearest-even once, as IEEE binary64
// rounding does (gradual underflow included).
struct DoubleResult {
    enum class Status : uint8_t { normal, zero, subnormal, infinite };
    Status status;
    double value;
};
DoubleResult extended_to_double(const Extended& a);

}  // namespace talpo
