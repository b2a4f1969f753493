// How much the long tests repeat. Where every run is slow they repeat less:
// under an emulator an operation costs some fifteen times as much as
// natively, under the sanitizers several times, and 32-bit x86 code makes a
// whole table three times as slow. Those builds repeat whole runs fewer
// times; the emulated and sanitized ones also draw a tenth of each large
// random sample and make shorter tables (the sanitizers look for faults of
// memory and behaviour, which a tenth finds as well); the plain native
// builds do everything in full.
#pragma once

namespace talpo::test {

inline constexpr bool fewer_runs = TALPO_FEWER_RUNS != 0;
inline constexpr bool smaller_samples = TALPO_SMALLER_SAMPLES != 0;

// The size of a random sample of n draws here.
constexpr int draws(int n) { return smaller_samples ? n / 10 : n; }

}  // namespace talpo::test
