#include "convert/format_double.h"

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "extended/extended.h"
#include "extended/pow10.h"
#include "extended/binary64.h"
#include "extended/wide.h"

// The digit generation is the extended one, step for step, but each step is
// done in the integers it reduces to for a double: the scaling is one 64-bit
// product (or quotient) with a tabulated power of ten, rounded as the extended
// operation rounds it; the split at 10^8 of a value below 10^16 is exact; the
// block steps are fixed point. The decimal rounding and the layout then work
// on whole numbers instead of digit strings.

namespace talpo {
namespace {

using binary64::exponent_field;
using binary64::fraction_field;
using binary64::hidden_bit;
using binary64::sign_bit;
// The plain form covers 2^-11 <= |v| < 10^6; both bounds are doubles, so the
// form is decided on the bits, before any rounding and without comparing a NaN.
constexpr uint64_t plain_low = std::bit_cast<uint64_t>(0x1p-11);
constexpr uint64_t plain_high = std::bit_cast<uint64_t>(1e6);
constexpr uint64_t split_low = std::bit_cast<uint64_t>(1e8);
constexpr uint64_t split_high = std::bit_cast<uint64_t>(1e16);

constexpr uint32_t ten8 = 100000000;

constexpr uint64_t powers_of_ten[18] = {
    1,
    10,
    100,
    1000,
    10000,
    100000,
    1000000,
    10000000,
    100000000,
    1000000000,
    10000000000,
    100000000000,
    1000000000000,
    10000000000000,
    100000000000000,
    1000000000000000,
    10000000000000000,
    100000000000000000,
};

// Two digits as the low two bytes of a number, the first in the lowest.
struct PairTable {
    uint16_t pair[100];
    constexpr PairTable() : pair() {
        for (int i = 0; i < 100; ++i) pair[i] = uint16_t(('0' + i / 10) | ('0' + i % 10) << 8);
    }
};
constexpr PairTable pair_table;

// The eight digits of b < 10^8 as bytes, the first in the lowest. The four
// pairs come from quotients by constants that do not wait for each other,
// then a table: a shorter chain than splitting by 10^4, 10^2 and 10 in turn.
inline uint64_t digit_bytes(uint32_t b) {
    assert(b < ten8);
    const uint32_t q0 = b / 1000000, q1 = b / 10000, q2 = b / 100;
    return uint64_t(pair_table.pair[q0]) | uint64_t(pair_table.pair[q1 - 100 * q0]) << 16 |
           uint64_t(pair_table.pair[q2 - 100 * q1]) << 32 |
           uint64_t(pair_table.pair[b - 100 * q2]) << 48;
}

// Eight bytes, the lowest first, at out.
inline void store_bytes(char* out, uint64_t bytes) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &bytes, 8);
    } else {
        for (int i = 0; i < 8; ++i) out[i] = char(bytes >> (8 * i));
    }
}

constexpr uint64_t blank_bytes = 0x2020202020202020;
constexpr uint64_t zero_bytes = 0x3030303030303030;

// The powers 10^k the scaling takes, k = 0, 4, ..., 312, as pow10 rounds them.
// From the smallest normal double up, no scaling needs more.
constexpr int scale_step = 4;
constexpr int scale_count = 79;
struct ScaleTable {
    Extended power[scale_count];
};
const ScaleTable& scale_table() {
    static const ScaleTable table = [] {
        ScaleTable t;
        for (int i = 0; i < scale_count; ++i) t.power[i] = pow10(uint32_t(scale_step * i));
        return t;
    }();
    return table;
}

// A scaled value x < 10^8 in fixed point: x = whole + fraction * 2^-64.
struct Fixed {
    uint32_t whole;
    uint64_t fraction;
};

// The finite extended value x, 0.5 <= x < 10^8, in fixed point (exactly:
// the 64 bits of x lie between 2^26 and 2^-63).
inline Fixed to_fixed(uint64_t significand, int32_t exponent) {
    const int shift = exponent + 1;
    assert(shift >= 1 && shift <= 27);
    return {uint32_t(significand >> (64 - shift)), significand << shift};
}

// sig_a * 2^(exp_a - 63) times the extended b, rounded to nearest-even at 64
// bits as the extended product is; sig_a has bit 63 set.
inline Fixed scaled_product(uint64_t sig_a, int32_t exp_a, const Extended& b) {
    const u128 p = static_cast<u128>(sig_a) * b.significand;
    const int top = int(uint64_t(p >> 127));
    const u128 r = p << (1 - top);
    uint64_t hi = uint64_t(r >> 64);
    const uint64_t lo = uint64_t(r);
    constexpr uint64_t half = uint64_t(1) << 63;
    hi += uint64_t(lo > half) | (uint64_t(lo == half) & hi & 1);
    const int carry = hi == 0;  // all ones rounded up: the next power of two
    hi |= uint64_t(carry) << 63;
    return to_fixed(hi, exp_a + b.exponent + top + carry);
}

// The fraction f * 2^-64 times 10^8, the product rounded to 64 significant
// bits (nearest, ties to even), split into its integer part (the next block)
// and fraction. Without branches: which way it rounds is anyone's guess.
inline Fixed times_ten8(uint64_t f) {
    const u128 p = static_cast<u128>(f) * ten8;
    const uint64_t high = uint64_t(p >> 64);
    const uint64_t low = uint64_t(p);
    // The bits beyond the 64 kept, at most 27 and all in the low half; none
    // when high is 0. Adding half a unit less one, plus one if the last kept
    // bit is odd, then truncating, rounds to nearest with ties to even.
    const int drop = int(std::bit_width(high));
    const uint64_t unit = uint64_t(1) << drop;
    const uint64_t odd = (low >> drop) & uint64_t(high != 0);
    const uint64_t biased = low + ((unit - 1) >> 1) + odd;
    const uint64_t whole = high + uint64_t(biased < low);
    assert(whole < ten8);
    return {uint32_t(whole), biased & ~(unit - 1)};
}

// The integer part alone of times_ten8(f): the rounding reaches it only
// through a carry out of all ones, when every bit from the first dropped
// one up is set.
inline uint32_t next_block(uint64_t f) {
    const u128 p = static_cast<u128>(f) * ten8;
    const uint64_t high = uint64_t(p >> 64);
    const uint64_t low = uint64_t(p);
    const int drop = int(std::bit_width(high));
    const bool carry = drop != 0 && (low >> (drop - 1)) == (~uint64_t(0) >> (drop - 1));
    assert(high + uint64_t(carry) == times_ten8(f).whole);
    return uint32_t(high + uint64_t(carry));
}

struct Generated {
    uint32_t block[3];
    int n;  // the first block's last digit stands for 10^n
};

// The three blocks of eight digits of a positive normal double, as the
// extended steps make them.
Generated generate_blocks(uint64_t magnitude_bits) {
    const int32_t e = int32_t(magnitude_bits >> 52) - 1023;
    const uint64_t m = (magnitude_bits & fraction_field) | hidden_bit;
    // The power of ten that brings x below 10^8: 10^-n, n = L - 4 lowered to
    // a multiple of four, L = (e + 1) log10(2) as five decimals truncate it.
    int n = (e + 1) * 30103 / 100000 - 4;
    Generated g;
    Fixed x;
    if (e >= -4 && magnitude_bits < split_low) {
        // Below 10^8 without scaling (from 2^13 up), or times 10^4 below 2^13:
        // x = m 2^(e - 52) and 10^4 = 625 2^4, so the extended product is
        // exact (m 625 has 63 bits) and so is its fixed point.
        const bool unscaled = e >= 13;
        assert(unscaled ? n >= 0 : n >= -scale_step && n < 0);
        n = unscaled ? 0 : -scale_step;
        const uint64_t product = unscaled ? m : m * 625;
        const int shift = unscaled ? e + 12 : e + 16;
        x = {uint32_t(product >> (64 - shift)), product << shift};
    } else if (e < -4) {
        // Multiplied up by 10^-n, the product rounded.
        n = -scale_step * ((scale_step - 1 - n) / scale_step);
        x = scaled_product(m << 11, e, scale_table().power[-n / scale_step]);
    } else if (magnitude_bits < split_high) {
        // x = m 2^s with -26 <= s <= 1. Its quotient by 10^8 is never within
        // half an ulp below an integer (the gap is at least 2^s / 10^8), so
        // the rounded quotient truncates to the floor; G 10^8 and x - G 10^8
        // are exact. The rest is x mod 10^8.
        const int s = e - 52;
        assert(s >= -26 && s <= 1);
        const uint64_t whole = s >= 0 ? m << s : m >> -s;
        const uint64_t fraction = s >= 0 ? 0 : m << (64 + s);
        const uint64_t high = whole / ten8;
        g.block[0] = uint32_t(high);
        g.block[1] = uint32_t(whole - high * ten8);
        g.block[2] = next_block(fraction);
        g.n = 8;
        return g;
    } else {
        // Divided down by 10^n, the quotient rounded.
        n = scale_step * (n / scale_step);
        const Extended q = extended_from_double(std::bit_cast<double>(magnitude_bits)) /
                           scale_table().power[n / scale_step];
        x = to_fixed(q.significand, q.exponent);
    }
    g.n = n;
    g.block[0] = x.whole;
    const Fixed second = times_ten8(x.fraction);
    g.block[1] = second.whole;
    g.block[2] = next_block(second.fraction);
    return g;
}

// The number of decimal digits of 1 <= b < 10^17.
inline int digit_count(uint64_t b) {
    assert(b >= 1 && b < powers_of_ten[17]);
    const int guess = (int(std::bit_width(b)) * 1233) >> 12;  // bits times log10(2)
    return guess + 1 - int(b < powers_of_ten[guess]);
}

// The digits a field keeps: d has `kept` digits, the first standing for
// 10^p, or is 10^kept when rounding carried through nines.
struct KeptDigits {
    uint64_t d;
    int p;
    int kept;
};

// The plain form keeps the decimals down to 10^-16, so at most 16 digits;
// the exponent form keeps 16.
inline int kept_count(bool plain, int p) { return (plain & (p < -1)) ? 17 + p : 16; }

// The kept digits as the blocks give them.
KeptDigits generated_digits(uint64_t magnitude_bits, bool plain) {
    const Generated g = generate_blocks(magnitude_bits);
    // The digits are the blocks without the first block's leading zeros, the
    // first standing for 10^p; at least 17 of them.
    const int lead = digit_count(g.block[0]);
    const int p = g.n + lead - 1;
    const int kept = kept_count(plain, p);
    // The dropped digits, 1 to 8, all lie in the third block. Rounding on the
    // first dropped digit only, ties away from zero, is rounding half up.
    const int drop = lead + 16 - kept;
    assert(drop >= lead && drop <= 8);
    const uint64_t scale = powers_of_ten[8 - drop];
    const uint64_t d = (uint64_t(g.block[0]) * ten8 + g.block[1]) * scale +
                       (uint64_t(g.block[2]) * scale + ten8 / 2) / ten8;
    return {d, p, kept};
}

constexpr uint64_t exact_low = std::bit_cast<uint64_t>(0x1p-11);
constexpr uint64_t exact_high = std::bit_cast<uint64_t>(0x1p52);
constexpr uint64_t one = std::bit_cast<uint64_t>(1.0);

// From 2^-11 up to 2^52 the kept digits are |v| 10^k rounded half up, from
// one exact product, wherever that lies more than 2^-12 from a half. The
// blocks there are floor(|v| 10^(16 - n) + e): each block step's rounding to
// 64 bits moves the rest by at most 2^-38 of a block, so |e| < 3.7e-4 of the
// blocks' last digit, against a kept digit of 10^4 of them or more; below
// 2^-4 x = |v| 10^8 is itself rounded, by at most 2^-42, which adds 2.3e3
// of them against a kept digit of 10^8; from 10^8 up e is 0. The dropped
// digits' half is a whole number of the blocks' digits, so the blocks round
// as the exact value does unless it lies within 2.4e-5 of a kept digit from
// a half. False within 2^-12, exact ties included.
inline bool exact_digits(uint64_t magnitude_bits, bool plain, KeptDigits& out) {
    if (magnitude_bits - exact_low >= exact_high - exact_low) return false;
    const uint64_t m = (magnitude_bits & fraction_field) | hidden_bit;
    const int w = 1075 - int(magnitude_bits >> 52);  // |v| = m 2^-w
    assert(w >= 1 && w <= 63);
    const uint64_t unit = uint64_t(1) << w;
    if (magnitude_bits < one) {
        // The plain form's sixteen decimals; their digits tell p.
        const u128 t = u128(m) * powers_of_ten[16];  // |v| 10^16 2^w, exactly
        const uint64_t whole = uint64_t(t >> w);
        const uint64_t rest = uint64_t(t) & (unit - 1);
        const uint64_t from_half = rest > unit / 2 ? rest - unit / 2 : unit / 2 - rest;
        if (from_half <= unit >> 12) return false;
        const int p = digit_count(whole) - 17;
        out = {whole + uint64_t(rest > unit / 2), p, kept_count(plain, p)};
        return true;
    }
    // p is tried one low, from the binary exponent, so that the product
    // need not wait for it; one digit too many is then rounded off the
    // exact value.
    const int e = 52 - w;
    const int low_p = (e * 78913) >> 18;                 // floor(e log10(2))
    const u128 t = u128(m) * powers_of_ten[15 - low_p];  // |v| 10^(15 - low_p) 2^w, exactly
    uint64_t whole = uint64_t(t >> w);
    uint64_t rest = uint64_t(t) & (unit - 1);
    uint64_t kept_unit = unit;
    int p = low_p;
    if (whole >= powers_of_ten[16]) {
        rest += (whole % 10) << w;  // below 10 2^52
        whole /= 10;
        kept_unit = 10 * unit;
        p += 1;
    }
    const uint64_t half = kept_unit / 2;
    const uint64_t from_half = rest > half ? rest - half : half - rest;
    if (from_half <= kept_unit >> 12) return false;
    out = {whole + uint64_t(rest > half), p, 16};
    return true;
}

// 5^k for k = 0 .. 54, the last below 2^126.
struct PowersOfFive {
    u128 power[55];
    constexpr PowersOfFive() : power() {
        power[0] = 1;
        for (int k = 1; k < 55; ++k) power[k] = power[k - 1] * 5;
    }
};
constexpr PowersOfFive powers_of_five;

constexpr uint64_t small_low = std::bit_cast<uint64_t>(0x1p-128);

// Below 2^-11, down to 2^-128, the exponent form's digits the same way:
// |v| 10^k = m 5^k 2^(k - w), k = 15 - p, exactly in three words. There x
// is |v| times a power of ten of at most three roundings, the product
// rounded once more, so it errs by at most 2^-62 of itself: with the block
// steps' error, under 2.3e-3 of a kept digit, and the margin is 2^-8. p is
// tried one low, from the binary exponent; one digit too many is then
// rounded off the exact value.
inline bool small_exact_digits(uint64_t magnitude_bits, KeptDigits& out) {
    if (magnitude_bits - small_low >= exact_low - small_low) return false;
    const int e = int(magnitude_bits >> 52) - 1023;  // -128 <= e <= -12
    const uint64_t m = (magnitude_bits & fraction_field) | hidden_bit;
    const int low_p = (e * 78913) >> 18;  // floor(e log10(2))
    const int k = 15 - low_p;
    assert(k >= 19 && k <= 54);
    // m 5^k in three words.
    const u128 five = powers_of_five.power[k];
    const u128 low = u128(m) * uint64_t(five);
    const u128 high = u128(m) * uint64_t(five >> 64);
    const u128 middle = (low >> 64) + uint64_t(high);
    const uint64_t w0 = uint64_t(low), w1 = uint64_t(middle);
    const uint64_t w2 = uint64_t(high >> 64) + uint64_t(middle >> 64);
    // |v| 10^k = m 5^k 2^-s: its integer part and the 64 bits below.
    const int s = 52 - e - k;
    assert(s >= 40 && s <= 127);
    const u128 lower = (u128(w1) << 64) | w0;
    uint64_t whole, below;
    if (s >= 64) {
        whole = uint64_t(((u128(w2) << 64) | w1) >> (s - 64));
        below = uint64_t(lower >> (s - 64));
    } else {
        whole = uint64_t(lower >> s);  // w2 is 0: m 5^k < 2^(s + 57)
        below = w0 << (64 - s);
    }
    int p = low_p;
    if (whole >= powers_of_ten[16]) {
        // One digit too many: the dropped one and the bits below it.
        const uint64_t last = whole % 10;
        whole /= 10;
        p += 1;
        const u128 rest = (u128(last) << 64) | below;  // in tenths of a kept digit, at 2^-64
        constexpr u128 five_tenths = u128(5) << 64;
        const u128 from_half = rest > five_tenths ? rest - five_tenths : five_tenths - rest;
        if (from_half <= (u128(10) << 56)) return false;
        out = {whole + uint64_t(rest > five_tenths), p, 16};
        return true;
    }
    assert(whole >= powers_of_ten[15]);
    constexpr uint64_t half = uint64_t(1) << 63;
    const uint64_t from_half = below > half ? below - half : half - below;
    if (from_half <= uint64_t(1) << 56) return false;
    out = {whole + uint64_t(below > half), p, 16};
    return true;
}

[[gnu::always_inline]] inline void put_finite(char* field, bool negative, uint64_t magnitude_bits) {
    const bool plain = magnitude_bits >= plain_low && magnitude_bits < plain_high;
    KeptDigits kd;
    if (!exact_digits(magnitude_bits, plain, kd) && !small_exact_digits(magnitude_bits, kd))
        kd = generated_digits(magnitude_bits, plain);
    const uint64_t d = kd.d;
    const int p = kd.p;
    const int kept = kd.kept;
    // All nines carried: the digit string is "1", one place up.
    const bool carry = d == powers_of_ten[kept];
    const int shown_p = p + int(carry);
    // In plain form below 1 the decimals are the value times 10^16, which d
    // is, carry or not (kept = 17 + p digits, or 16 for p = -1). Elsewhere
    // the sixteen significant digits.
    const bool fraction_only = plain & (shown_p < 0);
    const uint64_t digits = (carry & !fraction_only) ? powers_of_ten[15] : d;
    const uint64_t high = digits / ten8;
    const uint64_t first8 = digit_bytes(uint32_t(high));
    const uint64_t last8 = digit_bytes(uint32_t(digits - high * ten8));
    if (plain) {
        // The digits from field[8 - p] on, so that the decimals start at
        // field[9], zeros after them; then the integer part over its first
        // copy, ending at field[7], blanks in front.
        assert(shown_p <= 6);
        const int q = fraction_only ? -1 : shown_p;
        store_bytes(field + 17, zero_bytes);
        store_bytes(field + 16 - q, last8);
        store_bytes(field + 8 - q, first8);
        const uint64_t zero_below_one = blank_bytes >> 8 | uint64_t('0') << 56;
        store_bytes(field, fraction_only ? zero_below_one
                                         : first8 << (8 * (7 - q)) | blank_bytes >> (8 * (q + 1)));
        field[8] = '.';
        field[6 - (q < 0 ? 0 : q)] = negative ? '-' : ' ';
        return;
    }
    field[1] = negative ? '-' : ' ';
    field[2] = char(first8 & 0xff);
    field[3] = '.';
    store_bytes(field + 4, first8 >> 8);
    store_bytes(field + 11, last8);
    field[19] = '0';
    field[20] = 'D';
    field[21] = shown_p < 0 ? '-' : '+';
    const uint32_t a = uint32_t(shown_p < 0 ? -shown_p : shown_p);
    field[22] = char('0' + a / 100);
    field[23] = char('0' + a / 10 % 10);
    field[24] = char('0' + a % 10);
}

// The field of v at field[0 .. 24].
[[gnu::always_inline]] inline void put_field(double v, char* field) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    const bool negative = (bits & sign_bit) != 0;
    const uint64_t magnitude_bits = bits & ~sign_bit;
    std::memset(field, ' ', double_field_width);
    char* const end = field + double_field_width;
    if ((magnitude_bits & exponent_field) == 0) {
        constexpr char zero[] = "0.0000000000000000";  // zero and subnormals, never signed
        std::memcpy(end - (sizeof zero - 1), zero, sizeof zero - 1);
    } else if ((magnitude_bits & exponent_field) == exponent_field) {
        std::memcpy(end - 3, magnitude_bits != exponent_field ? "nan" : "inf", 3);
        if (negative) end[-4] = '-';
    } else {
        put_finite(field, negative, magnitude_bits);
    }
}

}  // namespace

DoubleField format_double(double v) {
    DoubleField field;
    put_field(v, field.data());
    return field;
}

void put_three_fields(double first, double second, double third, char* out) {
    put_field(first, out);
    put_field(second, out + double_field_width);
    put_field(third, out + 2 * double_field_width);
}

}  // namespace talpo
