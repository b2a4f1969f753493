// Which SSE or AVX instruction raised an invalid-operation trap, read from the
// instruction's own bytes (x86-64 or 32-bit x86): a division counts as 0/0
// only if its dividend is zero, and square roots and conversions to integer
// have reports of their own. Shared by the backends; each hands over its
// register record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"

namespace talpo::platform {

// reg: the 16 bytes of an xmm register, lowest lane first.
inline bool sse_lane_is_zero(const void* reg, bool single, bool packed) {
    std::uint32_t e[4];
    std::memcpy(e, reg, sizeof e);
    if (single) {
        for (int i = 0; i < (packed ? 4 : 1); ++i)
            if ((e[i] & 0x7FFFFFFFu) == 0) return true;
        return false;
    }
    for (int i = 0; i < (packed ? 2 : 1); ++i)
        if (e[2 * i] == 0 && (e[2 * i + 1] & 0x7FFFFFFFu) == 0) return true;
    return false;
}

// Whether this program's own code is 64-bit code.
inline constexpr bool native_long_mode = sizeof(void*) == 8;

// code: the faulting instruction. xmm(n): the 16 bytes of register n, or null
// when the record holds none. long_mode: 64-bit code; in 32-bit code 0x40 to
// 0x4F are instructions, not REX prefixes, C4 and C5 are VEX prefixes only
// before a byte of the form 11xxxxxx, and only registers 0 to 7 exist.
template <typename Xmm>
FaultRecord::Invalid decode_sse_invalid(const unsigned char* p, Xmm xmm, bool long_mode = native_long_mode) {
    using Invalid = FaultRecord::Invalid;
    std::size_t i = 0;
    unsigned char prefix = 0;  // 0x66, 0xF2 or 0xF3: which form of the operation
    while (i < 8 && (p[i] == 0x66 || p[i] == 0xF2 || p[i] == 0xF3 || p[i] == 0x2E || p[i] == 0x3E ||
                     p[i] == 0x26 || p[i] == 0x36 || p[i] == 0x64 || p[i] == 0x65 || p[i] == 0x67)) {
        if (p[i] == 0x66 || p[i] == 0xF2 || p[i] == 0xF3) prefix = p[i];
        ++i;
    }
    static constexpr unsigned char vex_prefix[] = {0, 0x66, 0xF3, 0xF2};
    unsigned char opcode;
    unsigned dividend;  // register number of the first source
    const unsigned registers = long_mode ? 15u : 7u;
    if ((p[i] == 0xC4 || p[i] == 0xC5) && !long_mode && (p[i + 1] & 0xC0) != 0xC0) {
        return Invalid::unknown;  // LES or LDS
    }
    if (p[i] == 0xC5) {
        prefix = vex_prefix[p[i + 1] & 3];
        opcode = p[i + 2];
        dividend = (~p[i + 1] >> 3) & registers;
    } else if (p[i] == 0xC4) {
        if ((p[i + 1] & 0x1F) != 1) return Invalid::unknown;  // only the 0F map
        prefix = vex_prefix[p[i + 2] & 3];
        opcode = p[i + 3];
        dividend = (~p[i + 2] >> 3) & registers;
    } else {
        bool rex_r = false;
        if (long_mode && (p[i] & 0xF0) == 0x40) {
            rex_r = (p[i] & 4) != 0;
            ++i;
        }
        if (p[i] != 0x0F) return Invalid::unknown;
        opcode = p[i + 1];
        dividend = (rex_r ? 8u : 0u) | ((p[i + 2] >> 3) & 7u);
    }
    switch (opcode) {
        case 0x5E: {
            const bool single = prefix == 0 || prefix == 0xF3;
            const bool packed = prefix == 0 || prefix == 0x66;
            const void* reg = xmm(dividend);
            return reg && sse_lane_is_zero(reg, single, packed) ? Invalid::zero_by_zero : Invalid::unknown;
        }
        case 0x51: return Invalid::square_root;
        case 0x2C:
        case 0x2D: return Invalid::to_integer;
        case 0x5B: return prefix == 0x66 || prefix == 0xF3 ? Invalid::to_integer : Invalid::unknown;
        case 0xE6: return prefix == 0x66 || prefix == 0xF2 ? Invalid::to_integer : Invalid::unknown;
        default: return Invalid::unknown;
    }
}

}  // namespace talpo::platform
