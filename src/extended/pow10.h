// Powers of ten in the extended format, as the decimal conversions take them.
#pragma once

#include <cstdint>

#include "extended/extended.h"

namespace talpo {

// Entry i, for 0 <= i <= 12, is 10^(2^i) rounded to nearest at 64 bits
// (entries 0 to 4 are exact); entry 13 is +infinity.
inline constexpr int pow10_table_size = 14;
const Extended& pow10_table_entry(int i);

// 10^k for 0 <= k < 8192: starting from 1, multiplied by entry i for every set
// bit i of k, from bit 0 upwards, each product rounded to 64 bits. Not the
// correctly rounded power beyond 10^27. For k >= 8192 the result is +infinity,
// as entry 13 gives.
Extended pow10(uint32_t k);

}  // namespace talpo
