// A stand-in for the C library's write, put in front of it with LD_PRELOAD:
// writes to descriptors from 3 up take TALPO_SHIM_BYTES bytes in all, then
// fail with TALPO_SHIM_ERRNO (ENOSPC unless given), as a disk that fills up
// does; each takes at most TALPO_SHIM_PIECE bytes, as a pipe or a write cut
// short by a signal may. The standard streams pass untouched.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

using WriteFn = ssize_t (*)(int, const void*, size_t);

long long number(const char* name, long long fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoll(v) : fallback;
}

std::atomic<long long> left{-1};
std::atomic<long long> piece{-1};

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    static const WriteFn next = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
    if (fd < 3) return next(fd, data, size);
    long long budget = left.load();
    if (budget < 0) {
        budget = number("TALPO_SHIM_BYTES", 1LL << 40);
        left.store(budget);
    }
    if (budget == 0) {
        errno = static_cast<int>(number("TALPO_SHIM_ERRNO", ENOSPC));
        return -1;
    }
    long long most = piece.load();
    if (most < 0) {
        most = number("TALPO_SHIM_PIECE", 1LL << 40);
        piece.store(most);
    }
    if (most < budget) budget = most;
    const size_t n = static_cast<unsigned long long>(budget) < size ? static_cast<size_t>(budget) : size;
    const ssize_t r = next(fd, data, n);
    if (r > 0) left.fetch_sub(r);
    return r;
}
