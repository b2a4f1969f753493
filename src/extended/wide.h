// 128-bit integer arithmetic, chosen in this one place for every room that
// needs it: the compiler's own unsigned 128-bit type where it has one.
#pragma once

#include <cstdint>

namespace talpo {

#if defined(__SIZEOF_INT128__)
using u128 = unsigned __int128;
#else
#error "a compiler without a 128-bit integer type: this build has no portable one"
#endif

// The upper 64 bits of the signed 128-bit product a * b, rounded toward
// minus infinity (an arithmetic shift of the product).
constexpr int64_t mul_high(int64_t a, int64_t b) {
    // Two's complement: the unsigned product, less b for a negative a and a
    // for a negative b in the upper half.
    const u128 p = u128(uint64_t(a)) * uint64_t(b);
    uint64_t high = uint64_t(p >> 64);
    if (a < 0) high -= uint64_t(b);
    if (b < 0) high -= uint64_t(a);
    return int64_t(high);
}

}  // namespace talpo
