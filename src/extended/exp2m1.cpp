// 2^f - 1 rounded once to 64 bits.
//
// The fast path splits f = j/256 + t with |t| <= 2^-9, takes 2^(j/256) from a
// table and (2^t - 1)/t from a degree-10 polynomial, all in 128-bit fixed
// point. Its error is below 2^11 units of the 128th bit of the normalised
// result, so it keeps the 64-bit rounding only where the bits below the
// significand are farther than 2^16 units from the midpoint; elsewhere the
// full series runs in 320-bit and, should that still leave doubt, 576-bit
// fixed point. 2^f - 1 is irrational for every nonzero double f, so the
// rounding never meets an exact tie.
//
// exp2m1_split is the same split with a short series and 64-bit steps, for
// the exponential, which needs 2^f only to a double's precision in all but
// a few cases.
//
// The constants are in exp2m1_tables.h, which tools/make_exp2m1_tables.cpp
// prints from MPFR at 700 bits, each rounded to nearest at the scale it
// states. Why each scale is what it is stands beside its use: here, and in
// exp2m1.h for step_table and quadratic_coefficients.
#include "extended/exp2m1.h"

#include "extended/binary64.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>

namespace talpo {

namespace {


using exp2m1_detail::Power;
using exp2m1_detail::Wide;

constexpr u128 as_u128(const Wide& w) { return u128(w.hi) << 64 | w.lo; }

// ln2^k / k! for k = 1 .. 11, scale 2^-128. The first omitted term is below
// 2^-133 of the sum for |t| <= 2^-9.
using exp2m1_detail::series_coefficients;

// The same coefficients for the steps at |t| <= 2^-9 held as t * 2^72: c_k
// at scale 2^-(136 - 8k), coarser as the weight t^(k-1) of its error falls,
// so that every step multiplies by t with a shift of exactly 64 bits. From
// k = 7 on they fit in 64 bits (scaled_series_tail).
using exp2m1_detail::scaled_series;
using exp2m1_detail::scaled_series_tail;

// 2^(j/256) at scale 2^-127 and 2^(j/256) - 1 at scale 2^-128 (two's
// complement), for j = -128 .. 128. The second is rounded on its own so that
// the sum 2^(j/256) - 1 + 2^(j/256)(2^t - 1) starts without cancellation.
using exp2m1_detail::powers;

// ln 2 at scale 2^-576, most significant limb first.
using exp2m1_detail::ln2_limbs;

struct Magnitude {  // |f| = significand * 2^-shift, significand with bit 63 set
    uint64_t significand;
    unsigned shift;
};

// |f| = m * 2^e, m the significand with its leading bit (fewer bits for a
// subnormal).
struct Decoded {
    uint64_t m;
    int e;
};
Decoded decode(uint64_t bits) {
    const uint32_t field = uint32_t(bits >> 52) & 0x7ff;
    const uint64_t fraction = bits & binary64::fraction_field;
    if (field == 0) return {fraction, -1074};
    return {fraction | binary64::hidden_bit, int(field) - 1075};
}

Magnitude magnitude_of(uint64_t bits) {
    auto [m, e] = decode(bits);
    const int lz = std::countl_zero(m);
    return {m << lz, unsigned(lz - e)};
}

// floor(p * m / 2^s) for s >= 64.
inline u128 mul_shift(u128 p, uint64_t m, unsigned s) {
    const u128 a = u128(uint64_t(p >> 64)) * m;
    const u128 b = u128(uint64_t(p)) * m;
    const u128 top = a + (b >> 64);
    const unsigned k = s - 64;
    return k >= 128 ? 0 : top >> k;
}

// (2^t - 1)/t at scale 2^-128 for t = (negative ? -1 : 1) * m * 2^-s,
// |t| <= 2^-9. Every partial sum stays positive, so the Horner steps run on
// magnitudes; each is off by less than 1.5 units, and the error shrinks by
// |t| at every later step, so the result is within 1.6 units.
inline u128 series(uint64_t m, unsigned s, bool negative) {
    u128 p = as_u128(series_coefficients[10]);
    if (s >= 192) return as_u128(series_coefficients[0]);
    for (int k = 9; k >= 0; --k) {
        const u128 tp = mul_shift(p, m, s);
        const u128 c = as_u128(series_coefficients[k]);
        p = negative ? c - tp : c + tp;
    }
    return p;
}

struct Approximation {  // x * 2^(exponent - 127), x with bit 127 set
    bool negative;
    int exponent;
    u128 x;
};

// |f| < 2^-9 (or j = 0 below): r = f * (2^f - 1)/f keeps full relative
// precision however small f is. The product is within 3.2 units.
Approximation approximate_relative(bool negative, Magnitude f) {
    const u128 s = series(f.significand, f.shift, negative);
    const u128 a = u128(uint64_t(s >> 64)) * f.significand;
    const u128 b = u128(uint64_t(s)) * f.significand;
    const u128 top = a + (b >> 64);  // in [2^126, 2^128)
    if (top >> 127) return {negative, 63 - int(f.shift), top};
    return {negative, 62 - int(f.shift), top << 1 | (uint64_t(b) >> 63)};
}

inline uint64_t high(uint64_t tau, uint64_t x) { return uint64_t((u128(tau) * x) >> 64); }
inline u128 high(uint64_t tau, u128 x) {
    return u128(tau) * uint64_t(x >> 64) + ((u128(tau) * uint64_t(x)) >> 64);
}

// |f| >= 2^-9: 2^f - 1 = (2^(j/256) - 1) + 2^(j/256) (2^t - 1), |t| <= 2^-9,
// in fixed point at scale 2^-128 within 1.7 units, then normalised by a
// shift of at most 10 bits.
inline Approximation approximate(bool negative, Magnitude f) {
    if (f.shift >= 73) [[unlikely]] return approximate_relative(negative, f);
    // |f| >= 2^-9, so f is a multiple of 2^-61: exact at scale 2^-62.
    const int64_t whole = int64_t(f.significand >> (f.shift - 62));
    const int64_t fixed = negative ? -whole : whole;
    const int64_t j = (fixed + (int64_t(1) << 53)) >> 54;
    if (j == 0) [[unlikely]] return approximate_relative(negative, f);
    const int64_t t = fixed - j * (int64_t(1) << 54);  // |t| <= 2^53
    const Power& power = powers[j + 128];

    // tau = |t| * 2^72 <= 2^63. The sign enters through a mask, so that the
    // Horner steps c + t p and c - |t| p cost the same.
    const uint64_t sign = uint64_t(t >> 63);
    const uint64_t tau = ((uint64_t(t) ^ sign) - sign) << 10;
    const u128 wide_sign = u128(0) - (sign & 1);
    // Each step is within 3 units of its own scale; the error of step k
    // weighs |t|^(k-1), so the sum is within 2^-125.4 of (2^t - 1)/t.
    uint64_t q = scaled_series_tail[4];
    q = scaled_series_tail[3] + ((high(tau, q) ^ sign) - sign);
    q = scaled_series_tail[2] + ((high(tau, q) ^ sign) - sign);
    q = scaled_series_tail[1] + ((high(tau, q) ^ sign) - sign);
    q = scaled_series_tail[0] + ((high(tau, q) ^ sign) - sign);
    u128 p = as_u128(scaled_series[5]) + ((u128(high(tau, q)) ^ wide_sign) - wide_sign);
    p = as_u128(scaled_series[4]) + ((high(tau, p) ^ wide_sign) - wide_sign);
    p = as_u128(scaled_series[3]) + ((high(tau, p) ^ wide_sign) - wide_sign);
    p = as_u128(scaled_series[2]) + ((high(tau, p) ^ wide_sign) - wide_sign);
    p = as_u128(scaled_series[1]) + ((high(tau, p) ^ wide_sign) - wide_sign);
    p = as_u128(scaled_series[0]) + ((high(tau, p) ^ wide_sign) - wide_sign);
    const u128 e = high(tau, p);  // |t| (2^t - 1)/t at scale 2^-136

    const u128 pw = as_u128(power.value);
    const uint64_t ph = uint64_t(pw >> 64), pl = uint64_t(pw);
    const uint64_t eh = uint64_t(e >> 64), el = uint64_t(e);
    const u128 product = u128(ph) * eh + ((u128(ph) * el) >> 64) + ((u128(pl) * eh) >> 64);
    const u128 pe = product >> 7;  // 2^(j/256) |2^t - 1| at scale 2^-128, within 1.1 units
    const u128 r = as_u128(power.less_one) + ((pe ^ wide_sign) - wide_sign);

    const bool r_negative = (r >> 127) != 0;
    const u128 magnitude = r_negative ? 0 - r : r;  // in [2^118, 2^127)
    const int lz = std::countl_zero(uint64_t(magnitude >> 64));
    return {r_negative, -1 - lz, magnitude << lz};
}

// ---- the full series in N-limb fixed point, limbs least significant first ----

template <std::size_t N>
using Limbs = std::array<uint64_t, N>;

template <std::size_t N>
Limbs<N> mul_top(const Limbs<N>& a, const Limbs<N>& b) {  // floor(a * b / 2^(64N))
    std::array<uint64_t, 2 * N> p{};
    for (std::size_t i = 0; i < N; ++i) {
        uint64_t carry = 0;
        for (std::size_t k = 0; k < N; ++k) {
            const u128 v = u128(a[i]) * b[k] + p[i + k] + carry;
            p[i + k] = uint64_t(v);
            carry = uint64_t(v >> 64);
        }
        p[i + N] = carry;
    }
    Limbs<N> r;
    for (std::size_t i = 0; i < N; ++i) r[i] = p[i + N];
    return r;
}

template <std::size_t N>
Limbs<N> div_small(const Limbs<N>& a, uint64_t d) {
    Limbs<N> r;
    u128 rem = 0;
    for (std::size_t i = N; i-- > 0;) {
        const u128 v = rem << 64 | a[i];
        r[i] = uint64_t(v / d);
        rem = v % d;
    }
    return r;
}

template <std::size_t N>
Limbs<N> add_or_subtract(const Limbs<N>& a, const Limbs<N>& b, bool subtract) {
    Limbs<N> r;
    uint64_t carry = 0;
    for (std::size_t i = 0; i < N; ++i) {
        if (subtract) {
            const uint64_t d = a[i] - b[i];
            const uint64_t borrow = (a[i] < b[i]) | (d < carry);
            r[i] = d - carry;
            carry = borrow;
        } else {
            const u128 v = u128(a[i]) + b[i] + carry;
            r[i] = uint64_t(v);
            carry = uint64_t(v >> 64);
        }
    }
    return r;
}

// m * a as N + 1 limbs.
template <std::size_t N>
std::array<uint64_t, N + 1> mul_word(const Limbs<N>& a, uint64_t m) {
    std::array<uint64_t, N + 1> r;
    uint64_t carry = 0;
    for (std::size_t i = 0; i < N; ++i) {
        const u128 v = u128(a[i]) * m + carry;
        r[i] = uint64_t(v);
        carry = uint64_t(v >> 64);
    }
    r[N] = carry;
    return r;
}

template <std::size_t L>
std::array<uint64_t, L> shift_right(const std::array<uint64_t, L>& a, unsigned s) {
    std::array<uint64_t, L> r{};
    const unsigned words = s / 64, bits = s % 64;
    for (std::size_t i = 0; i + words < L; ++i) {
        uint64_t v = a[i + words] >> bits;
        if (bits != 0 && i + words + 1 < L) v |= a[i + words + 1] << (64 - bits);
        r[i] = v;
    }
    return r;
}

template <std::size_t L>
std::array<uint64_t, L> shift_left(const std::array<uint64_t, L>& a, unsigned s) {  // s < 64
    std::array<uint64_t, L> r;
    for (std::size_t i = L; i-- > 0;) {
        r[i] = a[i] << s;
        if (s != 0 && i > 0) r[i] |= a[i - 1] >> (64 - s);
    }
    return r;
}

// The series 2^f - 1 = f ln2 (1 + u/2 (1 + u/3 (1 + ...))), u = f ln2, with
// 64N fraction bits. False when the result lies too near a midpoint to be
// sure at this width.
template <std::size_t N>
bool wide_series(bool negative, uint64_t bits, Extended& out) {
    auto [m, e] = decode(bits);
    const int normalise = std::countl_zero(m) - 11;  // a 53-bit m, also for subnormals
    m <<= normalise;
    e -= normalise;
    Limbs<N> ln2;
    for (std::size_t i = 0; i < N; ++i) ln2[i] = ln2_limbs[N - 1 - i];

    // u at scale 2^-64N; |f| <= 1/2 makes e <= -53.
    const auto wide_u = shift_right<N + 1>(mul_word<N>(ln2, m), unsigned(-e));
    Limbs<N> u;
    for (std::size_t i = 0; i < N; ++i) u[i] = wide_u[i];

    // q at scale 2^-(64N - 2): every partial value lies in (0.8, 1.2).
    Limbs<N> one{};
    one[N - 1] = uint64_t(1) << 62;
    Limbs<N> q = one;
    const int terms = 12 * int(N) + 8;  // 0.35^K / K! < 2^-(64N + 8)
    for (int k = terms - 1; k >= 1; --k) {
        q = add_or_subtract<N>(one, div_small<N>(mul_top<N>(u, q), uint64_t(k) + 1), negative);
    }
    // m ln2 q: ln2 q lies in (0.58, 0.83), so the top bit is in limb N.
    auto x = mul_word<N>(mul_top<N>(ln2, q), m);
    const int lz = std::countl_zero(x[N]);
    x = shift_left<N + 1>(x, unsigned(lz));
    // value = x * 2^(e - 64N + 2 - lz), top bit 64N + 63.
    const int64_t exponent = int64_t(65) + e - lz;

    // The bits below the significand against the midpoint; "near" leaves a
    // margin of 2^-(64N - 128) of the result, far above the series' error.
    Limbs<N> rest, half{};
    for (std::size_t i = 0; i < N; ++i) rest[i] = x[i];
    half[N - 1] = uint64_t(1) << 63;
    bool greater = false;
    for (std::size_t i = N; i-- > 0;) {
        if (rest[i] != half[i]) {
            greater = rest[i] > half[i];
            break;
        }
    }
    const Limbs<N> distance = greater ? add_or_subtract<N>(rest, half, true)
                                      : add_or_subtract<N>(half, rest, true);
    bool near = true;
    for (std::size_t i = 2; i < N; ++i) near = near && distance[i] == 0;

    uint64_t significand = x[N];
    int64_t exp = exponent;
    if (greater) {
        ++significand;
        if (significand == 0) {
            significand = uint64_t(1) << 63;
            ++exp;
        }
    }
    out = Extended::make(negative, int32_t(exp), significand);
    return !near;
}

// The slow way, for the rare f whose fast result lies near a midpoint.
[[gnu::noinline]] Extended exp2m1_slow(bool negative, uint64_t bits, exp2m1_detail::Path& path) {
    Extended r;
    path = exp2m1_detail::Path::wide;
    if (wide_series<5>(negative, bits, r)) return r;
    // A doubt at 576 bits needs 2^f - 1 to lie within 2^-448 times itself
    // of a midpoint. That no double comes so near is likely, not proved: for a
    // random f the chance is about 2^-384, and no search of all doubles backs
    // it. Should one exist, the rounding found at this width stands.
    path = exp2m1_detail::Path::wider;
    wide_series<9>(negative, bits, r);
    return r;
}

inline Extended exp2m1_with(double f, int margin_bits, exp2m1_detail::Path& path) {
    const uint64_t bits = std::bit_cast<uint64_t>(f);
    const bool negative = (bits >> 63) != 0;
    path = exp2m1_detail::Path::fast;
    if ((bits << 1) == 0) [[unlikely]] return Extended::zero();
    const Approximation a = approximate(negative, magnitude_of(bits));
    const uint64_t below = uint64_t(a.x);
    constexpr uint64_t half = uint64_t(1) << 63;
    const uint64_t distance = below > half ? below - half : half - below;
    if (distance <= (uint64_t(1) << margin_bits)) [[unlikely]] {
        return exp2m1_slow(negative, bits, path);
    }
    // The rounding: up when above the midpoint; all ones wrap to the next power of two.
    const uint64_t up = below > half;
    const uint64_t significand = uint64_t(a.x >> 64) + up;
    const uint64_t carry = significand == 0;
    return Extended::make(a.negative, a.exponent + int(carry), significand | (carry << 63));
}

}  // namespace

namespace exp2m1_detail {

Traced exp2m1_traced(double f, int margin_bits) {
    Path path;
    const Extended r = exp2m1_with(f, margin_bits, path);
    return {r, path};
}

bool exp2m1_series(double f, int limbs, Extended& out) {
    const uint64_t bits = std::bit_cast<uint64_t>(f);
    const bool negative = (bits >> 63) != 0;
    if ((bits << 1) == 0) {
        out = Extended::zero();
        return true;
    }
    return limbs <= 5 ? wide_series<5>(negative, bits, out) : wide_series<9>(negative, bits, out);
}

[[gnu::noinline]] uint64_t one_plus_exp2m1_slow(int64_t j, int64_t t) {
    // At scale 2^-62 f is an integer of at most 53 significant bits.
    const int64_t fixed = j * (int64_t(1) << 54) + (t >> 2);
    return one_plus_bits(exp2m1(double(fixed) * 0x1p-62));
}

}  // namespace exp2m1_detail

uint64_t one_plus_bits(const Extended& r) {
    assert(!r.is_finite() || r.exponent < -1);
    constexpr uint64_t one = uint64_t(1023) << 52;
    // Below 2^-55 r cannot move 1.
    if (!r.is_finite() || r.exponent < -55) return one;
    // At scale 2^-120 both 1 and r (lowest bit at least 2^-118) are exact,
    // and the sum lies in (2^119, 2^121).
    const u128 sum_one = u128(1) << 120;
    const u128 rr = u128(r.significand) << (r.exponent + 57);
    const u128 sum = r.negative ? sum_one - rr : sum_one + rr;
    const int top = 127 - std::countl_zero(uint64_t(sum >> 64));
    const int shift = top - 52;
    uint64_t q = uint64_t(sum >> shift);
    const u128 rest = sum & ((u128(1) << shift) - 1);
    const u128 half = u128(1) << (shift - 1);
    q += (rest > half) | ((rest == half) & (q & 1));
    // q includes the leading bit, so the binade 2^(top - 120) is one below
    // the field; a carry to 2^53 lands in the exponent.
    return (uint64_t(top - 120 + 1022) << 52) + q;
}

Extended exp2m1(double f) {
    assert(f >= -0.5 && f <= 0.5);
    exp2m1_detail::Path path;
    return exp2m1_with(f, exp2m1_detail::fast_margin_bits, path);
}

}  // namespace talpo
