// The decoder of the SSE and AVX instruction behind an invalid-operation
// trap, on the bytes of real instructions in 64-bit and in 32-bit code.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/sse_invalid.h"

namespace talpo::platform {
namespace {

using Invalid = FaultRecord::Invalid;

struct Case {
    const char* instruction;
    std::vector<unsigned char> bytes;
    bool long_mode;
    int zero_register;  // the one register holding 0 (the others hold 1.0), or -1
    Invalid want;
};

TEST(SseInvalid, DecodesTheInstructionInEachMode) {
    const Case cases[] = {
        // divsd xmm1, xmm2: the dividend is the first register.
        {"divsd xmm1, xmm2 / 0", {0xF2, 0x0F, 0x5E, 0xCA}, true, 1, Invalid::zero_by_zero},
        {"divsd xmm1, xmm2 / 0 (32-bit)", {0xF2, 0x0F, 0x5E, 0xCA}, false, 1, Invalid::zero_by_zero},
        {"divsd xmm1, xmm2 / divisor 0", {0xF2, 0x0F, 0x5E, 0xCA}, true, 2, Invalid::unknown},
        {"divps xmm0, [eax] (32-bit)", {0x0F, 0x5E, 0x00}, false, 0, Invalid::zero_by_zero},
        // REX.R names xmm8; in 32-bit code 0x44 is an instruction of its own.
        {"divsd xmm8, xmm1", {0xF2, 0x44, 0x0F, 0x5E, 0xC1}, true, 8, Invalid::zero_by_zero},
        {"divsd xmm8, xmm1, not with xmm0", {0xF2, 0x44, 0x0F, 0x5E, 0xC1}, true, 0, Invalid::unknown},
        {"inc esp; ... (32-bit)", {0xF2, 0x44, 0x0F, 0x5E, 0xC1}, false, 0, Invalid::unknown},
        // vdivsd xmm0, xmm3, xmm1 with the short and the long VEX prefix.
        {"vdivsd xmm0, xmm3, xmm1", {0xC5, 0xE3, 0x5E, 0xC1}, true, 3, Invalid::zero_by_zero},
        {"vdivsd xmm0, xmm3, xmm1 (32-bit)", {0xC5, 0xE3, 0x5E, 0xC1}, false, 3, Invalid::zero_by_zero},
        {"vdivsd (C4) xmm0, xmm3, xmm1 (32-bit)", {0xC4, 0xE1, 0xE3, 0x5E, 0xC1}, false, 3, Invalid::zero_by_zero},
        // vvvv = 11: xmm11 in 64-bit code; its top bit is ignored in 32-bit code.
        {"vdivsd xmm0, xmm11, xmm1", {0xC4, 0xE1, 0xA3, 0x5E, 0xC1}, true, 11, Invalid::zero_by_zero},
        {"vdivsd xmm0, xmm3, xmm1 (C4, 32-bit)", {0xC4, 0xE1, 0xA3, 0x5E, 0xC1}, false, 3, Invalid::zero_by_zero},
        // vdivsd xmm0, xmm9, xmm1; in 32-bit code C5 before 10xxxxxx is LDS.
        {"vdivsd xmm0, xmm9, xmm1", {0xC5, 0xB3, 0x5E, 0xC1}, true, 9, Invalid::zero_by_zero},
        {"lds (32-bit)", {0xC5, 0xB3, 0x5E, 0xC1}, false, 1, Invalid::unknown},
        {"sqrtsd xmm0, xmm0", {0xF2, 0x0F, 0x51, 0xC0}, true, -1, Invalid::square_root},
        {"sqrtsd xmm0, xmm0 (32-bit)", {0xF2, 0x0F, 0x51, 0xC0}, false, -1, Invalid::square_root},
        {"cvttsd2si eax, xmm0 (32-bit)", {0xF2, 0x0F, 0x2C, 0xC0}, false, -1, Invalid::to_integer},
        {"cvttsd2si rax, xmm0", {0xF2, 0x48, 0x0F, 0x2C, 0xC0}, true, -1, Invalid::to_integer},
        {"cvttpd2dq xmm0, xmm1 (32-bit)", {0x66, 0x0F, 0xE6, 0xC1}, false, -1, Invalid::to_integer},
        {"addsd xmm0, xmm1 (32-bit)", {0xF2, 0x0F, 0x58, 0xC1}, false, 0, Invalid::unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instruction);
        unsigned char xmm[16][16];
        const double one = 1.0;
        for (auto& reg : xmm) {
            std::memset(reg, 0, sizeof reg);
            std::memcpy(reg, &one, sizeof one);
            std::memcpy(reg + 8, &one, sizeof one);
        }
        if (c.zero_register >= 0) std::memset(xmm[c.zero_register], 0, 16);
        std::vector<unsigned char> code = c.bytes;
        code.resize(code.size() + 8, 0x90);  // the decoder may look a few bytes ahead
        const Invalid got = decode_sse_invalid(code.data(), [&](unsigned n) -> const void* { return xmm[n]; },
                                               c.long_mode);
        EXPECT_EQ(int(got), int(c.want));
    }
}

}  // namespace
}  // namespace talpo::platform
