// The fields of a binary64 as bits, for code that takes doubles apart.
#pragma once

#include <cstdint>

namespace talpo::binary64 {

inline constexpr std::uint64_t sign_bit = std::uint64_t(1) << 63;
inline constexpr std::uint64_t exponent_field = std::uint64_t(0x7ff) << 52;
inline constexpr std::uint64_t fraction_field = (std::uint64_t(1) << 52) - 1;
// The leading 1 a normal double's fraction leaves out.
inline constexpr std::uint64_t hidden_bit = std::uint64_t(1) << 52;

}  // namespace talpo::binary64
