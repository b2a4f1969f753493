// The faults a test program can cause on purpose, by name, for the programs
// that check how a run ends after each. The operands are volatile so that the
// operation happens at run time, where it traps.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace talpo::test {

namespace fault_operands {
inline volatile double zero = 0.0;
inline volatile double big = 1e300;
inline volatile double infinity = std::numeric_limits<double>::infinity();
inline volatile int int_zero = 0;
inline volatile std::uintptr_t bad_address = 8;
inline volatile double sink;
inline volatile int int_sink;
}  // namespace fault_operands

// The square root as the processor's own instruction at every optimisation
// level: a call of the library's sqrt makes its NaN as 0/0 instead.
inline double root(double x) {
#if defined(__SSE2__)
    return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_set_sd(x), _mm_set_sd(x)));
#else
    return std::sqrt(x);
#endif
}

// Causes the fault named mode; false when mode names none. The undefined
// operations are the point here, so they are not checked.
#if defined(__GNUC__)
__attribute__((no_sanitize("undefined")))
#endif
inline bool cause_fault(std::string_view mode) {
    using namespace fault_operands;
    if (mode == "divide") sink = 1.0 / zero;
    else if (mode == "zero-by-zero") sink = zero / zero;
    else if (mode == "overflow") sink = big * big;
    else if (mode == "integer-divide") int_sink = 7 / int_zero;
    else if (mode == "to-integer") int_sink = static_cast<int>(big);
    else if (mode == "square-root") sink = root(zero - 1.0);
    else if (mode == "access") *reinterpret_cast<volatile int*>(bad_address) = 1;
    else if (mode == "illegal") __builtin_trap();
    else if (mode == "inf-minus-inf") sink = infinity - infinity;
    else if (mode == "inf-by-inf") sink = infinity / infinity;
    else return false;
    return true;
}

}  // namespace talpo::test
