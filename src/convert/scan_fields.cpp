#include "convert/scan_fields.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include "extended/extended.h"
#include "extended/pow10.h"

namespace talpo {
namespace {

inline unsigned digit_value(char c) { return unsigned(static_cast<unsigned char>(c)) - '0'; }

// Digits after an optional sign, accumulated as v * 10 + d (v * 10 - d when
// negative) in 32 bits. Syntax, found anywhere in the field, wins over overflow.
IntegerScan::Status scan_signed_digits(std::string_view f, int32_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < f.size() && (f[i] == '+' || f[i] == '-')) negative = f[i++] == '-';
    if (i == f.size()) return IntegerScan::Status::syntax;
    int64_t v = 0;
    bool overflow = false;
    for (; i < f.size(); ++i) {
        const unsigned d = digit_value(f[i]);
        if (d > 9) return IntegerScan::Status::syntax;
        if (!overflow) {
            v = v * 10 + (negative ? -int64_t(d) : int64_t(d));
            overflow = v < INT32_MIN || v > INT32_MAX;
        }
    }
    if (overflow) return IntegerScan::Status::overflow;
    value = int32_t(v);
    return IntegerScan::Status::ok;
}

constexpr RealScan real_syntax{RealScan::Status::syntax, 0.0};
constexpr RealScan real_range{RealScan::Status::range, 0.0};

inline bool is_exponent_letter(char c) {
    return c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q';
}

// The significant digits of a mantissa, at most 19, and the power of ten of
// the last one kept.
struct Mantissa {
    uint64_t digits = 0;
    int significant = 0;
    int64_t exponent = 0;
    bool any_digit = false;
};

// The value of eight decimal digits at p, if they are all digits.
inline bool eight_digits(const char* p, uint32_t& value) {
    uint64_t chunk = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&chunk, p, 8);
    } else {
        for (int k = 7; k >= 0; --k) chunk = chunk << 8 | static_cast<unsigned char>(p[k]);
    }
    const uint64_t zeros = 0x3030303030303030;
    if ((chunk & 0xf0f0f0f0f0f0f0f0) != zeros ||
        ((chunk + 0x0606060606060606) & 0xf0f0f0f0f0f0f0f0) != zeros) {
        return false;
    }
    chunk -= zeros;  // byte k is digit k, the first one in the lowest byte
    chunk = (chunk * 10 + (chunk >> 8)) & 0x00ff00ff00ff00ff;
    chunk = (chunk * 100 + (chunk >> 16)) & 0x0000ffff0000ffff;
    value = uint32_t((chunk * 10000 + (chunk >> 32)) & 0xffffffff);
    return true;
}

// The run of digits from position i on, before or after the point; returns
// the position after it. Leading zeros are not significant wherever the
// point stands; digits after the 19th significant one are dropped, and only
// those before the point still raise the exponent.
size_t scan_mantissa_digits(std::string_view f, size_t i, bool after_point, Mantissa& m) {
    const size_t n = f.size();
    const size_t start = i;
    if (m.significant == 0) {
        while (i < n && f[i] == '0') ++i;
        if (after_point) m.exponent -= int64_t(i - start);
    }
    uint32_t eight;
    while (m.significant <= 11 && n - i >= 8 && eight_digits(f.data() + i, eight)) {
        m.digits = m.digits * 100000000 + eight;
        m.significant += 8;
        if (after_point) m.exponent -= 8;
        i += 8;
    }
    for (; i < n; ++i) {
        const unsigned v = digit_value(f[i]);
        if (v > 9) break;
        if (m.significant < 19) {
            m.digits = m.digits * 10 + v;
            ++m.significant;
            if (after_point) --m.exponent;
        } else if (!after_point) {
            ++m.exponent;
        }
    }
    m.any_digit = m.any_digit || i > start;
    return i;
}

}  // namespace

IntegerScan scan_integer_field(std::string_view field) {
    int32_t value = 0;
    const IntegerScan::Status status = scan_signed_digits(field, value);
    return {status, status == IntegerScan::Status::ok ? value : 0};
}

RealScan scan_real_field(std::string_view field) {
    const size_t n = field.size();
    size_t i = 0;
    bool negative = false;
    if (i < n && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';

    Mantissa m;
    i = scan_mantissa_digits(field, i, false, m);
    if (i < n && field[i] == '.') i = scan_mantissa_digits(field, i + 1, true, m);
    if (!m.any_digit) return real_syntax;

    // Exponent: a letter with an optional sign, or a bare sign; then digits.
    bool letter_is_q = false;
    int32_t exponent = 0;
    if (i < n) {
        const char c = field[i];
        if (is_exponent_letter(c)) {
            letter_is_q = c == 'Q' || c == 'q';
            ++i;
        } else if (c != '+' && c != '-') {
            return real_syntax;
        }
        // What follows must be a sign and digits to the end of the field.
        if (scan_signed_digits(field.substr(i), exponent) != IntegerScan::Status::ok) {
            return real_syntax;
        }
    }

    if (m.digits == 0) return {RealScan::Status::ok, 0.0};  // "-0.0" included
    while (m.digits % 10 == 0) {
        m.digits /= 10;
        ++m.exponent;
    }
    return decimal_to_double(negative, m.digits, m.exponent + exponent, letter_is_q);
}

RealScan decimal_to_double(bool negative, uint64_t digits, int64_t exponent, bool letter_is_q) {
    assert(digits != 0 && digits < 10000000000000000000u);
    Extended x = extended_from_uint64(digits);
    if (exponent != 0) {
        uint64_t m = exponent < 0 ? 0 - uint64_t(exponent) : uint64_t(exponent);
        if (m > 4096) {
            const Extended& big = pow10_table_entry(12);
            x = exponent > 0 ? x * big : x / big;
            m -= 4096;
        }
        // Beyond the table the power is infinite (entry 13), as the value is
        // far outside the doubles whatever it would be.
        const Extended p = pow10(uint32_t(std::min<uint64_t>(m, 8192)));
        x = exponent > 0 ? x * p : x / p;
    }
    if (negative) x = -x;

    if (!x.is_finite() || x.exponent >= 1024) return real_range;
    const DoubleResult r = extended_to_double(x);
    if (r.status != DoubleResult::Status::normal) return real_range;
    // Positive values are cut four steps below the largest double, unless
    // the exponent letter was Q.
    constexpr double positive_limit = 0x1.ffffffffffffbp+1023;
    if (!negative && r.value > positive_limit && !letter_is_q) return real_range;
    return {RealScan::Status::ok, r.value};
}

}  // namespace talpo
