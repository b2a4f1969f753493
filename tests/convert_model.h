// Independent models of the decimal conversions, for the tests: the same rules
// carried out in MPFR at 64 bits (which rounds every operation correctly) and
// exact decimal digits from GMP integers. Slow and plain on purpose.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <gmp.h>
#include <mpfr.h>

namespace model {

// A double for a failure message: hex float and bits.
inline std::string hexfloat(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%a (%016llx)", v,
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(v)));
    return text;
}

class Mp {
public:
    Mp() { mpfr_init2(v_, 64); }
    ~Mp() { mpfr_clear(v_); }
    Mp(const Mp&) = delete;
    Mp& operator=(const Mp&) = delete;
    operator mpfr_ptr() { return v_; }
    operator mpfr_srcptr() const { return v_; }

private:
    mpfr_t v_;
};

// Entry i is 10^(2^i) rounded to nearest at 64 bits; from entry 13 on, +infinity.
inline mpfr_srcptr table_entry(int i) {
    struct Table {
        Mp entry[13];
        Table() {
            mpz_t z;
            mpz_init(z);
            for (int i = 0; i < 13; ++i) {
                mpz_ui_pow_ui(z, 10, 1ul << i);
                mpfr_set_z(entry[i], z, MPFR_RNDN);
            }
            mpz_clear(z);
        }
    };
    static Table table;
    static Mp infinity;
    if (i >= 13) {
        mpfr_set_inf(infinity, 1);
        return infinity;
    }
    return table.entry[i];
}

// 10^k: 1 times the entry of every set bit of k, lowest bit first, each product rounded.
inline void power_of_ten(mpfr_ptr out, uint64_t k) {
    mpfr_set_ui(out, 1, MPFR_RNDN);
    for (int i = 0; i < 64 && (k >> i) != 0; ++i) {
        if ((k >> i) & 1) mpfr_mul(out, out, table_entry(i), MPFR_RNDN);
    }
}

// Digits without leading zeros; the first stands for 10^exponent.
struct Digits {
    std::string digits;
    int exponent;
};

// The digit generation of the output conversion, step by step: scaling into
// range, then three blocks of eight digits, each step rounded at 64 bits.
inline Digits generated_digits(double v) {
    Mp x, t, p;
    mpfr_set_d(x, std::fabs(v), MPFR_RNDN);
    const int e = int(mpfr_get_exp(x)) - 1;  // 2^e <= x < 2^(e+1)
    int n = (e + 1) * 30103 / 100000 - 4;
    std::string blocks;
    char text[16];
    int made = 0;
    if (n < 0) {
        n = -4 * ((-n + 3) / 4);
        power_of_ten(p, uint64_t(-n));
        mpfr_mul(x, x, p, MPFR_RNDN);
    } else if (n > 0) {
        if (mpfr_cmp_d(x, 1e8) < 0) {
            n = 0;
        } else if (mpfr_cmp_d(x, 1e16) < 0) {
            mpfr_div(t, x, table_entry(3), MPFR_RNDN);
            mpfr_trunc(t, t);
            std::snprintf(text, sizeof text, "%08lu", mpfr_get_ui(t, MPFR_RNDZ));
            blocks += text;
            made = 1;
            mpfr_mul(t, t, table_entry(3), MPFR_RNDN);
            mpfr_sub(x, x, t, MPFR_RNDN);
            n = 8;
        } else {
            n = 4 * (n / 4);
            power_of_ten(p, uint64_t(n));
            mpfr_div(x, x, p, MPFR_RNDN);
        }
    }
    for (; made < 3; ++made) {
        if (mpfr_zero_p(x)) {
            blocks += "00000000";  // generation stopped: nothing is left
            continue;
        }
        mpfr_trunc(t, x);
        std::snprintf(text, sizeof text, "%08lu", mpfr_get_ui(t, MPFR_RNDZ));
        blocks += text;
        if (made < 2) {
            mpfr_sub(x, x, t, MPFR_RNDN);
            mpfr_mul(x, x, table_entry(3), MPFR_RNDN);
        }
    }
    const size_t zeros = blocks.find_first_not_of('0');
    return {blocks.substr(zeros), n + 7 - int(zeros)};
}

// All the decimal digits of |v| (v finite, nonzero), exactly.
inline Digits exact_digits(double v) {
    int q;
    const double m = std::frexp(std::fabs(v), &q);
    mpz_t z;
    mpz_init(z);
    mpz_set_d(z, std::ldexp(m, 53));  // |v| = z * 2^(q - 53)
    q -= 53;
    int shift = 0;
    if (q >= 0) {
        mpz_mul_2exp(z, z, unsigned(q));
    } else {
        mpz_t five;
        mpz_init(five);
        mpz_ui_pow_ui(five, 5, unsigned(-q));
        mpz_mul(z, z, five);
        mpz_clear(five);
        shift = q;  // |v| = z * 10^q
    }
    char* s = mpz_get_str(nullptr, 10, z);
    Digits d{s, int(std::strlen(s)) - 1 + shift};
    void (*release)(void*, size_t);
    mp_get_memory_functions(nullptr, nullptr, &release);
    release(s, std::strlen(s) + 1);
    mpz_clear(z);
    return d;
}

// Rounds to `kept` digits, a next digit of 5 or more rounding up (away from zero).
inline Digits round_digits(Digits d, int kept) {
    if (int(d.digits.size()) <= kept) return d;
    const bool up = d.digits[size_t(kept)] >= '5';
    d.digits.resize(size_t(kept));
    if (up) {
        int i = kept - 1;
        while (i >= 0 && d.digits[size_t(i)] == '9') d.digits[size_t(i--)] = '0';
        if (i >= 0) {
            ++d.digits[size_t(i)];
        } else {
            d.digits[0] = '1';  // all the others are zeros now
            ++d.exponent;
        }
    }
    return d;
}

inline bool plain_form(double v) {
    const double a = std::fabs(v);
    return a == 0 || a < 0x1p-1022 || (a >= 0x1p-11 && a < 1e6);
}

inline int kept_digits(double v, int exponent) {
    return plain_form(v) ? std::min(16, 17 + exponent) : 16;
}

// The 25-column field for rounded digits of a normal double v.
inline std::string layout(double v, Digits d) {
    std::string text = std::signbit(v) ? "-" : "";
    const auto digit = [&](int j) { return j >= 0 && j < int(d.digits.size()) ? d.digits[size_t(j)] : '0'; };
    if (plain_form(v)) {
        if (d.exponent < 0) text += '0';
        for (int j = 0; j <= d.exponent; ++j) text += digit(j);
        text += '.';
        for (int j = d.exponent + 1; j <= d.exponent + 16; ++j) text += digit(j);
    } else {
        text += digit(0);
        text += '.';
        for (int j = 1; j < 16; ++j) text += digit(j);
        char exponent[8];
        std::snprintf(exponent, sizeof exponent, "0D%+04d", d.exponent);
        text += exponent;
    }
    return std::string(25 - text.size(), ' ') + text;
}

// The field of a normal double as the output conversion makes it.
inline std::string format_field(double v) {
    Digits d = generated_digits(v);
    return layout(v, round_digits(d, kept_digits(v, d.exponent)));
}

// The field with exactly rounded digits, and how far (relative to |v|) the
// value lies from the nearest rounding boundary of its kept digits.
inline std::string exact_field(double v, double* boundary_distance) {
    const Digits d = exact_digits(v);
    const int kept = kept_digits(v, d.exponent);
    if (boundary_distance) {
        // The digits after the kept ones as a fraction of one unit of the last.
        double tail = 0, scale = 0.1;
        for (size_t j = size_t(kept); j < d.digits.size() && j < size_t(kept) + 30; ++j, scale /= 10)
            tail += (d.digits[j] - '0') * scale;
        double lead = 0, weight = 1;  // d1.d2d3...
        for (size_t j = 0; j < 17 && j < d.digits.size(); ++j, weight /= 10) lead += (d.digits[j] - '0') * weight;
        *boundary_distance = std::fabs(tail - 0.5) * std::pow(10.0, 1 - kept) / lead;
    }
    return layout(v, round_digits(d, kept));
}

enum class Status { ok, range };
struct Read {
    Status status;
    double value;
};

// D * 10^E rounded first to 64 bits, through the power table, then to a double.
inline Read decimal_to_double(bool negative, uint64_t d, int64_t e, bool letter_is_q) {
    Mp x, p;
    mpfr_set_uj(x, d, MPFR_RNDN);
    uint64_t m = e < 0 ? 0 - uint64_t(e) : uint64_t(e);
    if (m > 4096) {
        if (e > 0) mpfr_mul(x, x, table_entry(12), MPFR_RNDN);
        else mpfr_div(x, x, table_entry(12), MPFR_RNDN);
        m -= 4096;
    }
    if (m != 0) {
        power_of_ten(p, m);
        if (e > 0) mpfr_mul(x, x, p, MPFR_RNDN);
        else mpfr_div(x, x, p, MPFR_RNDN);
    }
    if (negative) mpfr_neg(x, x, MPFR_RNDN);
    if (!mpfr_number_p(x) || mpfr_zero_p(x) || mpfr_get_exp(x) > 1024) return {Status::range, 0};
    // Gradual underflow: below 2^-1022 the doubles are 2^-1074 apart, that is
    // 52 bits in the binade under it; anything smaller cannot reach a normal.
    const mpfr_exp_t binade = mpfr_get_exp(x);  // 2^(binade-1) <= |x| < 2^binade
    if (binade < -1022) return {Status::range, 0};
    Mp y;
    mpfr_set_prec(y, binade == -1022 ? 52 : 53);
    mpfr_set(y, x, MPFR_RNDN);
    const double r = mpfr_get_d(y, MPFR_RNDN);
    if (std::isinf(r) || std::fabs(r) < 0x1p-1022) return {Status::range, 0};
    if (!negative && r > 0x1.ffffffffffffbp+1023 && !letter_is_q) return {Status::range, 0};
    return {Status::ok, r};
}

// D and E of a field as the output conversion writes it ("-5.1428571428571430",
// "2.2204460492503130D-016"): 19 digits at most, trailing zeros gone.
inline Read read_field(const std::string& field) {
    size_t i = field.find_first_not_of(' ');
    const bool negative = field[i] == '-';
    if (negative) ++i;
    std::string digits;
    int64_t e = 0;
    bool point = false;
    for (; i < field.size() && field[i] != 'D'; ++i) {
        if (field[i] == '.') {
            point = true;
            continue;
        }
        if (digits.empty() && field[i] == '0') {
            if (point) --e;
            continue;
        }
        digits += field[i];
        if (point) --e;
    }
    if (i < field.size()) e += std::stoi(field.substr(i + 1));
    if (digits.empty()) return {Status::ok, 0.0};
    while (digits.back() == '0') {
        digits.pop_back();
        ++e;
    }
    return decimal_to_double(negative, std::stoull(digits), e, false);
}

}  // namespace model
