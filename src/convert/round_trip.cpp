#include "convert/round_trip.h"

#include <bit>
#include <cassert>
#include <cstdint>
#include <string_view>

#include "extended/binary64.h"
#include "extended/wide.h"

namespace talpo {

RealScan read_back(const DoubleField& field) {
    // The field is blanks, then one text without blanks, separators or an
    // asterisk: no repeat count, no null value, one value field to its end.
    // Its first character is a sign or a digit for every number; "inf" and
    // "nan" begin with letters that can start no value.
    const std::string_view text(field.data(), field.size());
    const std::string_view value = text.substr(text.find_first_not_of(' '));
    const char first = value.front();
    if (first != '-' && (first < '0' || first > '9')) return {RealScan::Status::syntax, 0.0};
    return scan_real_field(value);
}

namespace {

using binary64::hidden_bit;
using binary64::sign_bit;
constexpr uint64_t fast_low = std::bit_cast<uint64_t>(0x1p-11);
constexpr uint64_t fast_high = std::bit_cast<uint64_t>(8.0);
constexpr uint64_t one = std::bit_cast<uint64_t>(1.0);

// The power w of a positive normal double m * 2^-w, m its 53-bit significand.
inline int scale_exponent(uint64_t bits) { return 1075 - int(bits >> 52); }

// The double that the read back makes of the text r / scale (r > 0, and
// scale = 10^15 or 10^16): r / scale rounded to 64 bits, then to a double, as
// the reader divides what is left after the trailing zeros by an exact power
// of ten, which is one correctly rounded quotient of the same value. A
// first guess in double arithmetic is checked and corrected with the exact
// residual r * 2^s - m * scale, so the answer does not hang on the guess. The
// two roundings differ from one only where the 64-bit rounding falls on a
// midpoint between doubles: within 2^-12 of a step of it, as 64-bit values
// lie 2^-11 steps apart (a tie between them goes to the midpoint, whose
// 64-bit significand is even). Returns 0 when the guess is too far out.
inline uint64_t read_decimal(uint64_t r, uint64_t scale) {
    // A product, not a quotient: the chain waits for every step, and the
    // guess needs only to be within a step or two.
    const double inverse = scale == 1000000000000000 ? 1e-15 : 1e-16;
    uint64_t y = std::bit_cast<uint64_t>(double(r) * inverse);
    for (int tries = 0; tries < 3; ++tries) {
        const uint64_t m = (y & (hidden_bit - 1)) | hidden_bit;
        const int s = scale_exponent(y);
        assert(s >= 48 && s <= 65);
        const u128 exact = u128(r) << s;  // the text, in steps of y's binade
        const u128 guess = u128(m) * scale;
        const bool below = exact < guess;
        const u128 gap = below ? guess - exact : exact - guess;
        if ((gap >> 60) != 0) return 0;
        const uint64_t d = uint64_t(gap);  // |text - y| = d / scale steps
        if (below && m == hidden_bit) {
            // Below a power of two the step is half as wide: y is nearest up to
            // a quarter step, and a 64-bit rounding onto the midpoint there
            // goes to y, the even one.
            if (4 * d <= scale) return y;
            --y;
            continue;
        }
        if (2 * d > scale) {
            y = below ? y - 1 : y + 1;
            continue;
        }
        if ((m & 1) != 0 && scale - 2 * d <= scale / 2048) y = below ? y - 1 : y + 1;
        return y;
    }
    return 0;
}

// The field's digits without generating them. With |v| = m * 2^-w the text
// is r / scale, r being |v| * scale rounded half up (16 decimals below 1, 15
// from 1 to 8). The 24 generated digits, read as an integer G, stand for |v|
// times 10^20 (10^24 below 1/16) with G - e <= that < G + 1 + e: each block
// step rounds by at most 2^-37 of its last digit and, below 1/16, the scaling
// by 10^8 by at most 2^-42 of the integer part, so e is 2^-37 * 10^8, plus
// 2^-42 * 10^16 below 1/16. Against r's unit (10^5, 10^4 or 10^8 of G's
// digits) that is below 1.001e-4, so a fraction more than 2^-12 of a unit
// away from one half rounds as the generated digits do; the rest, exact ties
// included, is left to the full way.
inline bool sure_round_trip(double v, RealScan& out) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    const uint64_t magnitude = bits & ~sign_bit;
    if (magnitude < hidden_bit) {
        out = {RealScan::Status::ok, 0.0};  // "0.0000000000000000", read as +0
        return true;
    }
    if (magnitude < fast_low || magnitude >= fast_high) return false;
    const uint64_t m = (magnitude & (hidden_bit - 1)) | hidden_bit;
    const int w = scale_exponent(magnitude);
    assert(w >= 50 && w <= 63);
    const uint64_t scale = magnitude >= one ? 1000000000000000 : 10000000000000000;
    const u128 t = u128(m) * scale;  // |v| * scale * 2^w, exactly
    const uint64_t fraction = uint64_t(t) & ((uint64_t(1) << w) - 1);
    const uint64_t half = uint64_t(1) << (w - 1);
    const uint64_t from_half = fraction > half ? fraction - half : half - fraction;
    if (from_half <= uint64_t(1) << (w - 12)) return false;
    const uint64_t r = uint64_t(t >> w) + uint64_t(fraction > half);
    const uint64_t y = read_decimal(r, scale);
    if (y == 0) return false;
    out = {RealScan::Status::ok, std::bit_cast<double>((bits & sign_bit) | y)};
    return true;
}

}  // namespace

std::optional<RealScan> try_fast_round_through_text(double v) {
    RealScan r;
    if (sure_round_trip(v, r)) return r;
    return std::nullopt;
}

RealScan fast_round_through_text(double v) {
    RealScan r;
    if (sure_round_trip(v, r)) [[likely]] return r;
    return round_through_text(v);
}

}  // namespace talpo
