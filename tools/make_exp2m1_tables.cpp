// Prints src/extended/exp2m1_tables.h, the constants of exp2m1 and
// exp2m1_split, on standard output.
//
// Every constant is a real number computed with MPFR at 700 bits and then
// rounded once to nearest, at the scale its table states, to an integer or to
// a double. The error of the 700-bit values is far below 2^-100 units of any
// of those scales; the program stops rather than print a rounding that a value
// within 2^-64 units of a midpoint would leave in doubt. Negative fixed-point
// values are written in two's complement (powers) or with a minus sign
// (step_table).
//
// The output is the same on every machine: the program formats all numbers
// itself. The test exp2m1_tables.current compares it byte for byte with the
// committed header; the target regenerate_exp2m1_tables writes it there.
#include <gmp.h>
#include <mpfr.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr mpfr_prec_t precision = 700;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "make_exp2m1_tables: %s\n", what);
    std::exit(1);
}

struct Real {
    mpfr_t v;
    Real() { mpfr_init2(v, precision); }
    ~Real() { mpfr_clear(v); }
    Real(const Real&) = delete;
    Real& operator=(const Real&) = delete;
};

struct Integer {
    mpz_t v;
    Integer() { mpz_init(v); }
    ~Integer() { mpz_clear(v); }
    Integer(const Integer&) = delete;
    Integer& operator=(const Integer&) = delete;
};

// round(x * 2^scale), to nearest; stops when x * 2^scale lies within 2^-64
// of a midpoint, where the 700-bit value could not be trusted to decide.
void round_scaled(const mpfr_t x, long scale, mpz_t out) {
    Real y, rounded, distance;
    mpfr_mul_2si(y.v, x, scale, MPFR_RNDN);  // exact
    mpfr_rint(rounded.v, y.v, MPFR_RNDN);
    mpfr_sub(distance.v, y.v, rounded.v, MPFR_RNDN);  // exact: |distance| <= 1/2
    mpfr_abs(distance.v, distance.v, MPFR_RNDN);
    mpfr_d_sub(distance.v, 0.5, distance.v, MPFR_RNDN);  // exact: from the midpoint
    if (mpfr_cmp_d(distance.v, 0x1p-64) <= 0) fail("a rounding too near a midpoint");
    if (mpfr_get_z(out, rounded.v, MPFR_RNDN) != 0) fail("an inexact integer");
}

// The n low 64-bit words of the nonnegative z, most significant first;
// stops unless z < 2^(64n).
std::vector<uint64_t> words(const mpz_t z, size_t n) {
    if (mpz_sgn(z) < 0 || mpz_sizeinbase(z, 2) > 64 * n) fail("a value too wide for its words");
    std::vector<uint64_t> w(n, 0);
    size_t count = 0;
    // Least significant word first, each in the machine's own byte order.
    mpz_export(w.data(), &count, -1, sizeof(uint64_t), 0, 0, z);
    return {w.rbegin(), w.rend()};
}

// round(x * 2^scale) as one 64-bit word, or as two for 128-bit values, with
// a negative value in two's complement.
std::vector<uint64_t> fixed(const mpfr_t x, long scale, size_t n) {
    Integer z;
    round_scaled(x, scale, z.v);
    if (mpz_sgn(z.v) < 0) {
        Integer wrap;
        mpz_ui_pow_ui(wrap.v, 2, 64 * n);
        if (mpz_cmpabs(z.v, wrap.v) > 0) fail("a value too wide for its words");
        mpz_add(z.v, z.v, wrap.v);
    }
    return words(z.v, n);
}

// round(x * 2^scale) as a signed 64-bit integer.
int64_t signed_fixed(const mpfr_t x, long scale) {
    Integer z;
    round_scaled(x, scale, z.v);
    Integer magnitude;
    mpz_abs(magnitude.v, z.v);
    if (mpz_sizeinbase(magnitude.v, 2) > 63) fail("a value too wide for 64 bits");
    const uint64_t m = words(magnitude.v, 1)[0];
    return mpz_sgn(z.v) < 0 ? -int64_t(m) : int64_t(m);
}

struct Double {  // the nearest double: significand * 2^exponent, 2^52 <= significand <= 2^53
    uint64_t significand;
    long exponent;
};

Double nearest_double(const mpfr_t x) {
    if (mpfr_sgn(x) <= 0) fail("a double that is not positive");
    // x in [2^(e-1), 2^e): 53 bits above the binary point at scale 2^(e-53).
    const long e = mpfr_get_exp(x);
    Integer z;
    round_scaled(x, 53 - e, z.v);
    uint64_t significand = words(z.v, 1)[0];
    long exponent = e - 53;
    if (significand == uint64_t(1) << 53) {  // rounded up to the next power of two
        significand >>= 1;
        ++exponent;
    }
    // Normal doubles only; every constant here is far inside the range.
    if (exponent + 52 < -1022 || exponent + 52 > 1023) fail("a double out of the normal range");
    return {significand, exponent};
}

// The double as a C++ hexadecimal literal, the way printf's %a writes it:
// "0x1.6a09e667f3bcdp-1", trailing zero digits dropped, "0x1p+0" for 1.
std::string hex_double(Double d) {
    uint64_t fraction = d.significand & ((uint64_t(1) << 52) - 1);
    const long exponent = d.exponent + 52;
    std::string digits;
    for (int i = 12; i >= 0; --i) digits += "0123456789abcdef"[(fraction >> (4 * i)) & 0xf];
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    char tail[32];
    std::snprintf(tail, sizeof tail, "p%+ld", exponent);
    return std::string("0x1") + (digits.empty() ? "" : ".") + digits + tail;
}

std::string hex_word(uint64_t w) {  // 0x0123456789abcdef, all 16 digits
    char text[24];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, w);
    return text;
}

std::string hex_signed(int64_t v) {  // -0x0123456789abcdef or 0x0123456789abcdef
    const uint64_t magnitude = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    return (v < 0 ? "-" : "") + hex_word(magnitude);
}

std::string wide(const std::vector<uint64_t>& w) {  // {hi, lo}
    return "{" + hex_word(w[0]) + "U, " + hex_word(w[1]) + "U}";
}

std::string out;

void line(const std::string& text) { out += text + "\n"; }

// ln2^k / k!.
void coefficient(unsigned k, const mpfr_t ln2, mpfr_t c) {
    Real factorial;
    mpfr_pow_ui(c, ln2, k, MPFR_RNDN);
    mpfr_fac_ui(factorial.v, k, MPFR_RNDN);
    mpfr_div(c, c, factorial.v, MPFR_RNDN);
}

// 2^(j/256).
void power(long j, mpfr_t t) {
    mpfr_set_si(t, j, MPFR_RNDN);
    mpfr_div_2ui(t, t, 8, MPFR_RNDN);  // exact
    mpfr_exp2(t, t, MPFR_RNDN);
}

void print_tables() {
    Real ln2, c, t, x;
    mpfr_const_log2(ln2.v, MPFR_RNDN);

    line("// Made by tools/make_exp2m1_tables.cpp (MPFR at 700 bits); do not edit by hand.");
    line("// Remake it from the top of the source tree with");
    line("//   cmake --preset test && cmake --build --preset test --target regenerate_exp2m1_tables");
    line("// The test exp2m1_tables.current checks that it is what the program prints.");
    line("//");
    line("// Each constant is the real number its table states, rounded once to nearest");
    line("// at the scale stated. exp2m1.h and exp2m1.cpp explain the scales.");
    line("#pragma once");
    line("");
    line("#include <cstdint>");
    line("");
    line("namespace talpo::exp2m1_detail {");
    line("");
    line("struct Wide {  // hi * 2^64 + lo");
    line("    uint64_t hi, lo;");
    line("};");
    line("");

    line("// ln2^k / k! for k = 1 .. 11 at scale 2^-128.");
    line("inline constexpr Wide series_coefficients[11] = {");
    for (unsigned k = 1; k <= 11; ++k) {
        coefficient(k, ln2.v, c.v);
        line("    " + wide(fixed(c.v, 128, 2)) + ",");
    }
    line("};");
    line("");

    line("// ln2^k / k! for k = 1 .. 6 at scale 2^-(136 - 8k).");
    line("inline constexpr Wide scaled_series[6] = {");
    for (unsigned k = 1; k <= 6; ++k) {
        coefficient(k, ln2.v, c.v);
        line("    " + wide(fixed(c.v, 136 - 8 * long(k), 2)) + ",");
    }
    line("};");
    line("");

    line("// ln2^k / k! for k = 7 .. 11 at scale 2^-(136 - 8k).");
    line("inline constexpr uint64_t scaled_series_tail[5] = {");
    for (unsigned k = 7; k <= 11; ++k) {
        coefficient(k, ln2.v, c.v);
        line("    " + hex_word(fixed(c.v, 136 - 8 * long(k), 1)[0]) + "U,");
    }
    line("};");
    line("");

    line("// 2^(j/256) at scale 2^-127 and 2^(j/256) - 1 at scale 2^-128 (two's");
    line("// complement), for j = -128 .. 128.");
    line("struct Power {");
    line("    Wide value, less_one;");
    line("};");
    line("inline constexpr Power powers[257] = {");
    for (long j = -128; j <= 128; ++j) {
        power(j, t.v);
        mpfr_sub_ui(x.v, t.v, 1, MPFR_RNDN);
        line("    {" + wide(fixed(t.v, 127, 2)) + ", " + wide(fixed(x.v, 128, 2)) + "},");
    }
    line("};");
    line("");

    line("// ln 2 at scale 2^-576, most significant limb first.");
    line("inline constexpr uint64_t ln2_limbs[9] = {");
    for (uint64_t w : fixed(ln2.v, 576, 9)) line("    " + hex_word(w) + "U,");
    line("};");
    line("");

    line("// 2^(j/256) for j = -128 .. 128: minus 1 at scale 2^-64, times ln 2 at");
    line("// scale 2^-63, and the nearest double.");
    line("struct Step {");
    line("    int64_t less_one;");
    line("    int64_t times_ln2;");
    line("    double value;");
    line("};");
    line("inline constexpr Step step_table[257] = {");
    for (long j = -128; j <= 128; ++j) {
        power(j, t.v);
        mpfr_sub_ui(x.v, t.v, 1, MPFR_RNDN);
        mpfr_mul(c.v, t.v, ln2.v, MPFR_RNDN);
        line("    {" + hex_signed(signed_fixed(x.v, 64)) + ", " + hex_signed(signed_fixed(c.v, 63)) +
             ", " + hex_double(nearest_double(t.v)) + "},");
    }
    line("};");
    line("");

    line("// ln2^k / k! for k = 2 .. 5, the nearest doubles, times 2^-(64(k - 1)).");
    line("inline constexpr double quadratic_coefficients[4] = {");
    for (unsigned k = 2; k <= 5; ++k) {
        coefficient(k, ln2.v, c.v);
        line("    " + hex_double(nearest_double(c.v)) + " * 0x1p-" + std::to_string(64 * (k - 1)) +
             ",");
    }
    line("};");
    line("");
    line("}  // namespace talpo::exp2m1_detail");
}

}  // namespace

int main() {
    print_tables();
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        fail("cannot write the output");
    }
    mpfr_free_cache();
    return 0;
}
