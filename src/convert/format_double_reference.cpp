#include "convert/format_double_reference.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <limits>

#include "extended/binary64.h"
#include "extended/extended.h"
#include "extended/pow10.h"

namespace talpo {
namespace {

using binary64::exponent_field;
using binary64::sign_bit;
// The plain form covers 2^-11 <= |v| < 10^6; both bounds are doubles, so the
// form is decided on the bits, before any rounding and without comparing a NaN.
constexpr uint64_t plain_low = std::bit_cast<uint64_t>(0x1p-11);
constexpr uint64_t plain_high = std::bit_cast<uint64_t>(1e6);

struct DigitPairs {
    char text[200];
    constexpr DigitPairs() : text() {
        for (int i = 0; i < 100; ++i) {
            text[2 * i] = char('0' + i / 10);
            text[2 * i + 1] = char('0' + i % 10);
        }
    }
};
constexpr DigitPairs digit_pairs;

// b < 10^8, written as exactly eight digits.
inline void put8(char* out, uint32_t b) {
    assert(b < 100000000);
    const uint32_t hi = b / 10000, lo = b % 10000;
    std::memcpy(out, digit_pairs.text + 2 * (hi / 100), 2);
    std::memcpy(out + 2, digit_pairs.text + 2 * (hi % 100), 2);
    std::memcpy(out + 4, digit_pairs.text + 2 * (lo / 100), 2);
    std::memcpy(out + 6, digit_pairs.text + 2 * (lo % 100), 2);
}

// fraction * 2^-64 times 10^8, rounded to 64 significant bits (nearest, ties
// to even), returned at the same scale.
inline u128 times_ten8_rounded(uint64_t fraction) {
    const u128 p = static_cast<u128>(fraction) * 100000000u;
    const uint64_t high = uint64_t(p >> 64);
    if (high == 0) return p;  // at most 64 bits: exact
    const int drop = 64 - std::countl_zero(high);  // bits beyond the 64 kept
    const u128 unit = static_cast<u128>(1) << drop;
    const u128 rest = p & (unit - 1);
    const u128 half = unit >> 1;
    u128 kept = p - rest;
    if (rest > half || (rest == half && (kept & unit) != 0)) kept += unit;
    return kept;
}

struct Generated {
    int first;     // index of the first nonzero digit
    int exponent;  // P: the first nonzero digit stands for 10^P
};

// The 24 digit positions of a positive normal double, in three blocks of
// eight. The scaling and each block step round at 64 bits, which is why these
// digits are not always the exactly rounded ones.
Generated generate_digits(double magnitude, int binary_exponent, char* digits) {
    assert(magnitude > 0 && magnitude < std::numeric_limits<double>::infinity());
    assert(binary_exponent >= -1022 && binary_exponent <= 1023);
    const Extended& ten8 = pow10_table_entry(3);
    Extended x = extended_from_double(magnitude);
    int n = (binary_exponent + 1) * 30103 / 100000 - 4;
    uint32_t blocks[3] = {0, 0, 0};
    int k = 0;
    if (n < 0) {
        n = -4 * ((3 - n) / 4);
        x = x * pow10(uint32_t(-n));
    } else if (n > 0) {
        if (magnitude < 1e8) {
            n = 0;
        } else if (magnitude < 1e16) {
            const Extended g = extended_trunc(x / ten8);
            blocks[0] = uint32_t(extended_to_uint64(g));
            x = x - g * ten8;
            n = 8;
            k = 1;
        } else {
            n = 4 * (n / 4);
            x = x / pow10(uint32_t(n));
        }
    }
    if (!x.is_zero()) {
        // The block steps in fixed point: x is held exactly as F = x * 2^64.
        // Every x met here is below 10^8 and a multiple of 2^-64 (its last bit
        // is worth at least 2^-54 after scaling, 2^-37 after the split at
        // 10^8), so the integer part, the subtraction and the product below are
        // the extended operations, with the product rounded to 64 significant
        // bits as they round it.
        assert(x.exponent <= 26 && x.exponent >= -64);
        const int shift = x.exponent + 1;
        assert(shift >= 0 || (x.significand & ((uint64_t(1) << -shift) - 1)) == 0);
        u128 f = shift >= 0 ? static_cast<u128>(x.significand) << shift
                                         : x.significand >> -shift;
        for (; k < 3 && f != 0; ++k) {
            blocks[k] = uint32_t(f >> 64);
            if (k < 2) f = times_ten8_rounded(uint64_t(f));
        }
    }
    put8(digits, blocks[0]);
    put8(digits + 8, blocks[1]);
    put8(digits + 16, blocks[2]);
    int first = 0;
    while (digits[first] == '0') ++first;  // the first block is never 0
    return {first, n + 7 - first};
}

int put_zero(char* text) {
    constexpr char zero[] = "0.0000000000000000";
    std::memcpy(text, zero, sizeof zero - 1);
    return int(sizeof zero - 1);
}

int put_special(char* text, bool negative, bool is_nan) {
    int len = 0;
    if (negative) text[len++] = '-';
    std::memcpy(text + len, is_nan ? "nan" : "inf", 3);
    return len + 3;
}

int put_finite_stepwise(char* text, bool negative, uint64_t magnitude_bits) {
    const bool plain = magnitude_bits >= plain_low && magnitude_bits < plain_high;
    char buffer[40];
    const Generated g = generate_digits(std::bit_cast<double>(magnitude_bits),
                                        int(magnitude_bits >> 52) - 1023, buffer);
    char* digits = buffer + g.first;  // at least 17 of them
    int p = g.exponent;
    const int kept = plain ? std::min(16, 17 + p) : 16;

    // Ties go away from zero; a carry out of all nines gives "1" and raises P.
    if (digits[kept] >= '5') {
        int i = kept - 1;
        while (i >= 0 && digits[i] == '9') digits[i--] = '0';
        if (i >= 0) {
            ++digits[i];
        } else {
            digits[0] = '1';
            ++p;
        }
    }
    std::memset(digits + kept, '0', size_t(24 - kept));

    int len = 0;
    if (negative) text[len++] = '-';
    if (plain) {
        if (p >= 0) {
            std::memcpy(text + len, digits, size_t(p + 1));
            len += p + 1;
        } else {
            text[len++] = '0';
        }
        text[len++] = '.';
        for (int m = 1; m <= 16; ++m) text[len++] = p + m < 0 ? '0' : digits[p + m];
    } else {
        text[len++] = digits[0];
        text[len++] = '.';
        std::memcpy(text + len, digits + 1, 15);
        len += 15;
        text[len++] = '0';
        text[len++] = 'D';
        text[len++] = p < 0 ? '-' : '+';
        const int a = p < 0 ? -p : p;
        text[len++] = char('0' + a / 100);
        std::memcpy(text + len, digit_pairs.text + 2 * (a % 100), 2);
        len += 2;
    }
    return len;
}

}  // namespace

DoubleField format_double_reference(double v) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    const bool negative = (bits & sign_bit) != 0;
    const uint64_t magnitude_bits = bits & ~sign_bit;
    char text[double_field_width];
    int len;
    if ((magnitude_bits & exponent_field) == 0) {
        len = put_zero(text);  // zero and subnormals, never signed
    } else if ((magnitude_bits & exponent_field) == exponent_field) {
        len = put_special(text, negative, magnitude_bits != exponent_field);
    } else {
        len = put_finite_stepwise(text, negative, magnitude_bits);
    }
    DoubleField field;
    std::memset(field.data(), ' ', size_t(double_field_width - len));
    std::memcpy(field.data() + (double_field_width - len), text, size_t(len));
    return field;
}

}  // namespace talpo
