// The two-halves 128-bit type against GMP's integers, reduced modulo 2^128,
// and, where the compiler has one, against the built-in unsigned __int128:
// every operation the code uses, on edge operands (carries across the
// halves, shifts by 0, 63, 64 and 127, divisors that make the quotient
// digits be corrected) and on random ones of every length.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "extended/portable_u128.h"
#include "extended/wide.h"

namespace talpo {
namespace {

#if defined(TALPO_PORTABLE_INT128)
static_assert(std::is_same_v<u128, PortableU128>, "the build option must reach the code");
#endif

struct Words {
    uint64_t hi, lo;
    bool operator==(const Words&) const = default;
};

std::string show(const Words& w) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%016llx:%016llx", static_cast<unsigned long long>(w.hi),
                  static_cast<unsigned long long>(w.lo));
    return buf;
}

// The operands of one draw: a and b for the operations on two values, s a
// shift count below 128, d a divisor, v a signed 64-bit value to convert.
struct Operands {
    Words a, b;
    unsigned s;
    uint64_t d;
    int64_t v;
};

struct Result {
    const char* operation;
    Words value;
};

Words flag(bool f) { return {0, uint64_t(f)}; }

// Every operation, computed by the type under test: T, made from two words
// by make and read back by words.
template <class T, class Make, class Read>
std::vector<Result> by(const Operands& o, Make make, Read w) {
    const T a = make(o.a.hi, o.a.lo);
    const T b = make(o.b.hi, o.b.lo);
    T sum = a;
    sum += b;
    return {
        {"a + b", w(a + b)},
        {"a += b", w(sum)},
        {"a - b", w(a - b)},
        {"0 - a", w(0 - a)},
        {"a * b", w(a * b)},
        {"lo(a) * lo(b)", w(T(o.a.lo) * o.b.lo)},
        {"a & b", w(a & b)},
        {"a | b", w(a | b)},
        {"a ^ b", w(a ^ b)},
        {"a << s", w(a << o.s)},
        {"a >> s", w(a >> o.s)},
        {"a / d", w(a / o.d)},
        {"a % d", w(a % o.d)},
        {"a < b", flag(a < b)},
        {"a == b", flag(a == b)},
        {"a != 0", flag(bool(a))},
        {"unsigned(a)", {0, unsigned(a)}},
        {"from v", w(T(o.v))},
    };
}

std::vector<Result> by_portable(const Operands& o) {
    return by<PortableU128>(
        o, [](uint64_t hi, uint64_t lo) { return PortableU128::from_halves(hi, lo); },
        [](PortableU128 x) { return Words{x.high(), x.low()}; });
}

#if defined(__SIZEOF_INT128__)
// The same, by the compiler's own type.
std::vector<Result> by_native(const Operands& o) {
    using N = unsigned __int128;
    return by<N>(
        o, [](uint64_t hi, uint64_t lo) { return N(hi) << 64 | lo; },
        [](N x) { return Words{uint64_t(x >> 64), uint64_t(x)}; });
}
#endif

// A GMP integer, read from and written as two words modulo 2^128.
class Z {
public:
    Z() { mpz_init(v_); }
    explicit Z(Words w) : Z() {
        const uint64_t words[2] = {w.hi, w.lo};
        mpz_import(v_, 2, 1, sizeof(uint64_t), 0, 0, words);
    }
    Z(const Z&) = delete;
    Z& operator=(const Z&) = delete;
    ~Z() { mpz_clear(v_); }
    mpz_ptr get() { return v_; }

    Words words() {
        Z r;
        mpz_fdiv_r_2exp(r.v_, v_, 128);  // the least non-negative residue
        uint64_t out[2] = {0, 0};
        size_t count = 0;
        mpz_export(out, &count, -1, sizeof(uint64_t), 0, 0, r.v_);
        return {out[1], out[0]};
    }

private:
    mpz_t v_;
};

// The same, by GMP.
std::vector<Result> by_gmp(const Operands& o) {
    Z a(o.a), b(o.b), d(Words{0, o.d});
    auto binary = [&](void (*f)(mpz_ptr, mpz_srcptr, mpz_srcptr), mpz_ptr x, mpz_ptr y) {
        Z r;
        f(r.get(), x, y);
        return r.words();
    };
    auto shifted = [&](void (*f)(mpz_ptr, mpz_srcptr, mp_bitcnt_t)) {
        Z r;
        f(r.get(), a.get(), o.s);
        return r.words();
    };
    Z zero, low_a(Words{0, o.a.lo}), low_b(Words{0, o.b.lo}), not_a, v;
    mpz_com(not_a.get(), a.get());
    mpz_set_si(v.get(), long(o.v >> 32));  // long may have 32 bits only
    mpz_mul_2exp(v.get(), v.get(), 32);
    mpz_add_ui(v.get(), v.get(), static_cast<unsigned long>(uint64_t(o.v) & 0xFFFFFFFFu));
    const Words sum = binary(mpz_add, a.get(), b.get());
    return {
        {"a + b", sum},
        {"a += b", sum},
        {"a - b", binary(mpz_sub, a.get(), b.get())},
        {"0 - a", binary(mpz_sub, zero.get(), a.get())},
        {"a * b", binary(mpz_mul, a.get(), b.get())},
        {"lo(a) * lo(b)", binary(mpz_mul, low_a.get(), low_b.get())},
        {"a & b", binary(mpz_and, a.get(), b.get())},
        {"a | b", binary(mpz_ior, a.get(), b.get())},
        {"a ^ b", binary(mpz_xor, a.get(), b.get())},
        {"a << s", shifted(mpz_mul_2exp)},
        {"a >> s", shifted(mpz_fdiv_q_2exp)},
        {"a / d", binary(mpz_fdiv_q, a.get(), d.get())},
        {"a % d", binary(mpz_fdiv_r, a.get(), d.get())},
        {"a < b", flag(mpz_cmp(a.get(), b.get()) < 0)},
        {"a == b", flag(mpz_cmp(a.get(), b.get()) == 0)},
        {"a != 0", flag(mpz_sgn(a.get()) != 0)},
        {"unsigned(a)", {0, o.a.lo & 0xFFFFFFFFu}},
        {"from v", v.words()},
    };
}

// The results of one oracle against those of the type under test, each
// operation by name.
::testing::AssertionResult agree(const char* oracle, const Operands& o, const std::vector<Result>& want,
                                 const std::vector<Result>& got) {
    auto failure = [&]() {
        return ::testing::AssertionFailure() << "a = " << show(o.a) << ", b = " << show(o.b) << ", s = " << o.s
                                             << ", d = " << o.d << ", v = " << o.v << ": ";
    };
    if (want.size() != got.size()) return failure() << oracle << " has another list of operations";
    for (size_t i = 0; i < want.size(); ++i) {
        if (std::string(want[i].operation) != got[i].operation)
            return failure() << oracle << " lists " << want[i].operation << " for " << got[i].operation;
        if (!(want[i].value == got[i].value))
            return failure() << got[i].operation << " gives " << show(got[i].value) << ", " << oracle << " "
                             << show(want[i].value);
    }
    return ::testing::AssertionSuccess();
}

void check(const Operands& o) {
    const std::vector<Result> got = by_portable(o);
    EXPECT_TRUE(agree("GMP", o, by_gmp(o), got));
#if defined(__SIZEOF_INT128__)
    EXPECT_TRUE(agree("unsigned __int128", o, by_native(o), got));
#endif
}

constexpr uint64_t ones = ~uint64_t(0);
constexpr uint64_t top = uint64_t(1) << 63;

TEST(PortableU128, EdgeOperands) {
    const Words values[] = {
        {0, 0}, {0, 1}, {0, 2}, {0, 0xFFFFFFFF}, {0, uint64_t(1) << 32}, {0, top}, {0, ones},
        {1, 0}, {1, 1}, {0xFFFFFFFF, ones}, {top, 0}, {top - 1, ones}, {ones, ones}, {ones, 0},
        {ones, 1}, {0x8000000080000000, 0x7FFFFFFF7FFFFFFF},
    };
    const unsigned shifts[] = {0, 1, 31, 32, 63, 64, 65, 127};
    const uint64_t divisors[] = {1, 2, 3, 10, 100000000, 0xFFFFFFFF, uint64_t(1) << 32, (uint64_t(1) << 32) + 1,
                                 top - 1, top, top + 1, ones, 0xFFFFFFFF00000000, 0x80000000FFFFFFFF};
    const int64_t signed_values[] = {0, 1, -1, INT64_MIN, INT64_MAX};
    size_t k = 0;
    for (const Words& a : values) {
        for (const Words& b : values) {
            check({a, b, shifts[k % std::size(shifts)], divisors[k % std::size(divisors)],
                   signed_values[k % std::size(signed_values)]});
            ++k;
        }
    }
    // The largest dividends whose quotient still fits 64 bits, where each
    // quotient digit's first estimate is too large.
    for (uint64_t d : divisors) {
        for (const Words& a : {Words{d - 1, ones}, Words{d - 1, 0}, Words{d / 2, d}}) {
            for (unsigned s : shifts) check({a, a, s, d, -2});
        }
    }
}

TEST(PortableU128, RandomOperands) {
    std::mt19937_64 rng(20240613);
    // A word of random length, so that short operands, and so both halves of
    // the division, come up as often as long ones.
    auto word = [&]() {
        const uint64_t w = rng();
        const unsigned cut = unsigned(rng() % 65);
        return cut == 64 ? 0 : w >> cut;
    };
    auto value = [&]() { return rng() % 3 == 0 ? Words{0, word()} : Words{word(), rng()}; };
    for (int i = 0; i < 100000; ++i) {
        const Words a = value(), b = value();
        uint64_t d = word();
        if (d == 0) d = 1;
        check({a, b, unsigned(rng() % 128), d, int64_t(rng() % 2 == 0 ? word() : ~word())});
        if (::testing::Test::HasFailure()) break;
    }
}

// mul_high against GMP's floor(a b / 2^64): the signed product's upper half,
// whichever 128-bit type the build has, at the signs' edges and at random.
// Through 32-bit halves, so that a 32-bit long does as well.
void set_int64(mpz_t x, int64_t v) {
    mpz_set_si(x, long(v >> 32));
    mpz_mul_2exp(x, x, 32);
    mpz_add_ui(x, x, static_cast<unsigned long>(uint32_t(v)));
}

int64_t floor_product_high(int64_t a, int64_t b) {
    mpz_t x, y;
    mpz_init(x);
    mpz_init(y);
    set_int64(x, a);
    set_int64(y, b);
    mpz_mul(x, x, y);
    mpz_fdiv_q_2exp(x, x, 64);
    mpz_fdiv_r_2exp(y, x, 32);
    mpz_fdiv_q_2exp(x, x, 32);
    const int64_t r = int64_t(uint64_t(mpz_get_si(x)) << 32 | mpz_get_ui(y));
    mpz_clear(x);
    mpz_clear(y);
    return r;
}

TEST(MulHigh, IsTheFloorOfTheSignedProductsUpperHalf) {
    const int64_t edges[] = {
        0, 1, -1, 2, -2, INT64_MAX, INT64_MIN, INT64_MIN + 1, int64_t(1) << 32, -(int64_t(1) << 32), int64_t(1) << 62};
    for (int64_t a : edges) {
        for (int64_t b : edges) EXPECT_EQ(mul_high(a, b), floor_product_high(a, b)) << a << " " << b;
    }
    std::mt19937_64 rng(23);
    for (int i = 0; i < 100000; ++i) {
        const int64_t a = int64_t(rng()) >> (rng() % 64), b = int64_t(rng()) >> (rng() % 64);
        ASSERT_EQ(mul_high(a, b), floor_product_high(a, b)) << a << " " << b;
    }
}

}  // namespace
}  // namespace talpo
