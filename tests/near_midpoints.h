// Doubles next to the decimal rounding midpoints of the 25-column field: in
// a binade, the doubles whose significand ends in a given number of zero
// bits and which lie nearest to a point halfway between two neighbouring
// decimals of the digit count the field keeps there. Random doubles almost
// never come within 10^-19 of such a point; these are chosen to. Exact
// integer arithmetic (GMP), so the tests' own doubles cannot mislead it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gmp.h>

namespace model {

class Z {
public:
    Z() { mpz_init(v_); }
    // unsigned long is 32 bits on some targets: a significand is set in halves.
    explicit Z(std::uint64_t n) {
        mpz_init_set_ui(v_, static_cast<unsigned long>(n >> 32));
        mpz_mul_2exp(v_, v_, 32);
        mpz_add_ui(v_, v_, static_cast<unsigned long>(n & 0xffffffffu));
    }
    ~Z() { mpz_clear(v_); }
    Z(const Z&) = delete;
    Z& operator=(const Z&) = delete;
    operator mpz_ptr() { return v_; }
    operator mpz_srcptr() const { return v_; }

private:
    mpz_t v_;
};

// v, which is below 2^64, as a 64-bit integer.
inline std::uint64_t to_u64(mpz_srcptr v) {
    Z high, low;
    mpz_fdiv_q_2exp(high, v, 32);
    mpz_fdiv_r_2exp(low, v, 32);
    return (std::uint64_t{mpz_get_ui(high)} << 32) | mpz_get_ui(low);
}

// 2^max(p2, 0) 5^max(p5, 0).
inline void power_2_5(mpz_ptr out, long p2, long p5) {
    mpz_ui_pow_ui(out, 5, static_cast<unsigned long>(std::max(p5, 0L)));
    mpz_mul_2exp(out, out, static_cast<mp_bitcnt_t>(std::max(p2, 0L)));
}

// The smallest x >= 0 with lo <= (a x) mod m <= hi, where 0 <= lo <= hi < m
// and 0 <= a < m; false if there is none. Euclid's descent: when no multiple
// of a falls in [lo, hi], the question moves to the multiples of m modulo a.
inline bool first_in_window(mpz_srcptr a, mpz_srcptr m, mpz_srcptr lo, mpz_srcptr hi, mpz_ptr x) {
    if (mpz_sgn(lo) == 0) {
        mpz_set_ui(x, 0);
        return true;
    }
    if (mpz_sgn(a) == 0) return false;
    Z k, t;
    mpz_cdiv_q(k, lo, a);
    mpz_mul(t, a, k);
    if (mpz_cmp(t, hi) <= 0) {
        mpz_set(x, k);
        return true;
    }
    // a x - m y in [lo, hi] for the smallest y >= 1: (m y) mod a in
    // [a - hi mod a, a - lo mod a], neither end 0 here.
    Z a2, lo2, hi2, y;
    mpz_mod(a2, m, a);
    mpz_mod(t, hi, a);
    mpz_sub(lo2, a, t);
    mpz_mod(t, lo, a);
    mpz_sub(hi2, a, t);
    if (!first_in_window(a2, a, lo2, hi2, y)) return false;
    mpz_mul(t, m, y);
    mpz_add(t, t, lo);
    mpz_cdiv_q(x, t, a);
    return true;
}

// The smallest x >= 0 with (a x + b) mod m within t of c (t < m / 2).
inline bool first_near(mpz_srcptr a, mpz_srcptr b, mpz_srcptr m, mpz_srcptr c, mpz_srcptr t, mpz_ptr x) {
    Z lo, hi, top, x2;
    mpz_sub(lo, c, t);
    mpz_sub(lo, lo, b);
    mpz_mod(lo, lo, m);
    mpz_add(hi, lo, t);
    mpz_add(hi, hi, t);
    if (mpz_cmp(hi, m) < 0) return first_in_window(a, m, lo, hi, x);
    // The window wraps round: its two pieces, the nearer answer.
    mpz_sub_ui(top, m, 1);
    const bool upper = first_in_window(a, m, lo, top, x);
    mpz_sub(hi, hi, m);
    mpz_set_ui(lo, 0);
    const bool lower = first_in_window(a, m, lo, hi, x2);
    if (lower && (!upper || mpz_cmp(x2, x) < 0)) mpz_set(x, x2);
    return upper || lower;
}

// The decimal exponent P of 2^e (10^P <= 2^e < 10^(P+1)), e away from 0 by
// less than a thousand, where e log10(2) is never within 10^-6 of an integer.
inline int decimal_exponent_of_power_of_two(int e) { return static_cast<int>(std::floor(e * 0.30102999566398120)); }

// Positive normal doubles m 2^(e-52), 2^52 <= m < 2^53, m a multiple of
// 2^zeros, about `wanted` in each decade the binade meets (fewer where the
// binade holds fewer), those nearest to a midpoint (D + 1/2) 10^s between two
// decimals D 10^s and (D + 1) 10^s of K significant digits: K = 16, or
// min(16, 17 + P) in the plain form (2^-11 <= v < 10^6).
inline std::vector<double> near_midpoints(int e, int zeros, unsigned long wanted) {
    std::vector<double> out;
    const long exponent = e - 52 + zeros;  // v = m' 2^exponent
    const std::uint64_t first = std::uint64_t{1} << (52 - zeros), end = std::uint64_t{1} << (53 - zeros);
    int p = decimal_exponent_of_power_of_two(e);
    std::uint64_t from = first;
    while (from < end) {
        // Where the next decade starts: the smallest m' with m' 2^exponent >= 10^(p+1).
        Z num, den, split;
        power_2_5(num, p + 1 - exponent, p + 1);
        power_2_5(den, exponent - p - 1, -p - 1);
        mpz_cdiv_q(split, num, den);
        const std::uint64_t to = mpz_cmp(split, Z(end)) < 0 ? to_u64(split) : end;
        if (to > from) {
            const bool plain = e >= -11 && p <= 5;
            const int kept = plain ? std::min(16, 17 + p) : 16;
            const long s = p - kept + 1;  // the last kept digit stands for 10^s
            // 2 v / 10^s = m' g / h, near an odd number: m' g mod 2h near h.
            const long c = exponent + 1 - s;
            Z g, h, m, t, base, b, x, start;
            power_2_5(g, c, -s);
            power_2_5(h, -c, s);
            mpz_mul_2exp(m, h, 1);
            const std::uint64_t count = to - from;
            mpz_mul_ui(t, h, wanted);
            mpz_fdiv_q(t, t, Z(count));
            if (mpz_cmp(t, h) >= 0) mpz_sub_ui(t, h, 1);
            mpz_mod(g, g, m);
            mpz_mul(base, g, Z(from));
            mpz_mod(base, base, m);
            // From each sixteenth of the decade in turn: where the midpoints
            // are doubles themselves, not only the first of them.
            constexpr std::uint64_t pieces = 16;
            const std::uint64_t quota = wanted / pieces + 1;
            for (std::uint64_t piece = 0; piece < pieces; ++piece) {
                std::uint64_t at = count / pieces * piece, found = 0;
                const std::uint64_t piece_end = piece + 1 == pieces ? count : count / pieces * (piece + 1);
                while (at < piece_end && found < quota) {
                    mpz_mul(b, g, Z(at));
                    mpz_add(b, b, base);
                    mpz_mod(b, b, m);
                    if (!first_near(g, b, m, h, t, x) || mpz_cmp(x, Z(piece_end - at)) >= 0) break;
                    at += to_u64(x);
                    out.push_back(std::ldexp(static_cast<double>(from + at), static_cast<int>(exponent)));
                    ++found;
                    ++at;
                }
            }
        }
        from = to;
        ++p;
    }
    return out;
}

}  // namespace model
