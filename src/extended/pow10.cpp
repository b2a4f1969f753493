#include "extended/pow10.h"

#include <array>
#include <cassert>
#include <bit>

namespace talpo {
namespace {

// 10^(2^i) rounded to nearest-even at 64 bits, from the exact integer power
// in arbitrary-precision integer arithmetic; 10^1 to 10^16 are exact.
constexpr Extended table[pow10_table_size] = {
    Extended::make(false, 3, 0xa000000000000000),      // 10^1
    Extended::make(false, 6, 0xc800000000000000),      // 10^2
    Extended::make(false, 13, 0x9c40000000000000),     // 10^4
    Extended::make(false, 26, 0xbebc200000000000),     // 10^8
    Extended::make(false, 53, 0x8e1bc9bf04000000),     // 10^16
    Extended::make(false, 106, 0x9dc5ada82b70b59e),    // 10^32
    Extended::make(false, 212, 0xc2781f49ffcfa6d5),    // 10^64
    Extended::make(false, 425, 0x93ba47c980e98ce0),    // 10^128
    Extended::make(false, 850, 0xaa7eebfb9df9de8e),    // 10^256
    Extended::make(false, 1700, 0xe319a0aea60e91c7),   // 10^512
    Extended::make(false, 3401, 0xc976758681750c17),   // 10^1024
    Extended::make(false, 6803, 0x9e8b3b5dc53d5de5),   // 10^2048
    Extended::make(false, 13606, 0xc46052028a20979b),  // 10^4096
    Extended::infinity(),
};

constexpr int low_bits = 5;

// The product sequence over bits 0 to 4 of k, done once: the same roundings
// as multiplying at run time (none up to 10^27).
constexpr std::array<Extended, 1 << low_bits> low_powers = [] {
    std::array<Extended, 1 << low_bits> powers{};
    for (unsigned k = 0; k < powers.size(); ++k) {
        Extended p = extended_from_uint64(1);
        for (int i = 0; i < low_bits; ++i) {
            if ((k >> i) & 1) p = p * table[i];
        }
        powers[k] = p;
    }
    return powers;
}();

}  // namespace

const Extended& pow10_table_entry(int i) {
    assert(i >= 0 && i < pow10_table_size);
    return table[i];
}

Extended pow10(uint32_t k) {
    Extended p = low_powers[k & ((1u << low_bits) - 1)];
    // Bits from 13 up would select entries beyond the table: they are taken
    // as infinite, like entry 13.
    uint32_t high = k >> low_bits;
    if (high >> (pow10_table_size - 1 - low_bits)) [[unlikely]] return Extended::infinity();
    while (high != 0) {
        p = p * table[low_bits + std::countr_zero(high)];
        high &= high - 1;
    }
    return p;
}

}  // namespace talpo
