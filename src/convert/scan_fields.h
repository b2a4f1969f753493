// Free-format input of one value field (the characters of one value, without
// the blanks or separators around it) as a 32-bit integer or a double.
#pragma once

#include <cstdint>
#include <string_view>

namespace talpo {

struct IntegerScan {
    enum class Status : uint8_t { ok, syntax, overflow };
    Status status;
    int32_t value;  // 0 unless ok
};

// An optional sign and one or more digits, nothing else. Accumulated from the
// left in 32 bits, so -2147483648 is accepted and 2147483648 overflows; a
// field that is both malformed and too long is syntax.
IntegerScan scan_integer_field(std::string_view field);

struct RealScan {
    enum class Status : uint8_t { ok, syntax, range };
    Status status;
    double value;  // 0.0 unless ok
};

// A sign, a mantissa (digits with at most one point, at least one digit) and
// an optional exponent: a letter E, D or Q in either case with an optional
// sign, or a bare sign, then digits ("1.5+3" is 1500). Only the first 19
// significant digits count; the rest are dropped, not rounded. An exponent
// beyond 32 bits is syntax. A mantissa without a nonzero digit gives +0.0.
// Otherwise the result is decimal_to_double of the digits kept.
RealScan scan_real_field(std::string_view field);

// D * 10^E for 1 <= D < 10^19, rounded twice: to 64 significant bits while
// scaling by the power-of-ten table, then to a double. So the result is not
// always the nearest double. Range when the result is not a normal double, or
// when a positive one exceeds 0x1.ffffffffffffbp+1023 (four steps below the
// largest double) and the exponent letter was not Q.
RealScan decimal_to_double(bool negative, uint64_t digits, int64_t exponent, bool letter_is_q);

}  // namespace talpo
