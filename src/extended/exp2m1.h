// 2^f - 1 for |f| <= 0.5, the primitive under the exponential.
#pragma once

#include <cstdint>

#include "extended/extended.h"

namespace talpo {

// The exact value of 2^f - 1, correctly rounded to nearest-even at 64
// significant bits, the same bits on every machine. f must satisfy
// |f| <= 0.5; f = 0 (either sign) gives +0.
Extended exp2m1(double f);

// 2^f for f = fixed * 2^-62, |fixed| <= 2^61, at scale 2^-127 and within
// 2^-70.5 of the exact value: for a caller that rounds 2^f to double and
// can tell when that rounding is not yet certain.
unsigned __int128 exp2_fixed(int64_t fixed);

// For tests: which way a result was found, and the slow way on its own.
namespace exp2m1_detail {

enum class Path : uint8_t { fast, wide, wider };
struct Traced {
    Extended value;
    Path path;
};
// The fast path keeps its rounding when the bits below the significand lie
// more than 2^margin_bits units of the 128th bit of the normalised
// approximation from the midpoint.
inline constexpr int kFastMarginBits = 16;
Traced exp2m1_traced(double f, int margin_bits = kFastMarginBits);

// The full series with `limbs` fraction limbs (5 or 9); false when it cannot
// tell the rounding at that width.
bool exp2m1_series(double f, int limbs, Extended& out);

}  // namespace exp2m1_detail

}  // namespace talpo
