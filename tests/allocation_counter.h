// Counts the allocations of the whole test program while counting is on,
// and fails the one numbered fail_at (from 1; 0 fails none), as memory that
// cannot be had. Replaces the global operator new, so one source of a test
// program includes it.
#pragma once

#include <cstdlib>
#include <new>

namespace talpo::test {
inline bool counting = false;
inline long allocations = 0;
inline long fail_at = 0;
// Counts this allocation; whether it is the one to fail.
inline bool fails_now() { return talpo::test::counting && ++talpo::test::allocations == talpo::test::fail_at; }
}  // namespace talpo::test

void* operator new(std::size_t n) {
    if (talpo::test::fails_now()) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// The no-throw form too (std::stable_partition asks for its buffer so): left
// to the library, or to a sanitizer's own, it would be freed by the delete
// above without having come from malloc.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (talpo::test::fails_now()) return nullptr;
    return std::malloc(n ? n : 1);
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
