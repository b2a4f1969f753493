// 128-bit integer arithmetic, chosen in this one place for every room that
// needs it: the compiler's own unsigned 128-bit type where it has one, else
// the two-halves type of portable_u128.h. TALPO_PORTABLE_INT128 forces the
// second, so that a 64-bit build can show both give the same bits.
#pragma once

#include <cstdint>

#include "extended/portable_u128.h"

namespace talpo {

#if defined(__SIZEOF_INT128__) && !defined(TALPO_PORTABLE_INT128)
using u128 = unsigned __int128;
#else
using u128 = PortableU128;
#endif

// The upper 64 bits of the signed 128-bit product a * b, rounded toward
// minus infinity (an arithmetic shift of the product).
constexpr int64_t mul_high(int64_t a, int64_t b) {
#if defined(__SIZEOF_INT128__) && !defined(TALPO_PORTABLE_INT128)
    // One signed multiply instead of the unsigned one and two corrections.
    return int64_t((__int128(a) * b) >> 64);
#else
    // Two's complement: the unsigned product, less b for a negative a and a
    // for a negative b in the upper half.
    const u128 p = u128(uint64_t(a)) * uint64_t(b);
    uint64_t high = uint64_t(p >> 64);
    if (a < 0) high -= uint64_t(b);
    if (b < 0) high -= uint64_t(a);
    return int64_t(high);
#endif
}

}  // namespace talpo
