// 2^f - 1 for |f| <= 0.5, the primitive under the exponential.
#pragma once

#include "extended/extended.h"

namespace talpo {

// The exact value of 2^f - 1, correctly rounded to nearest-even at 64
// significant bits. f must satisfy |f| <= 0.5; f = 0 gives zero.
Extended exp2m1(double f);

}  // namespace talpo
