// The process operations of the POSIX backend: floating-point environment,
// console interrupt, message box and the handling of faults.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cfenv>
#include <cstdint>
#include <cstring>

#include "platform/posix_platform.h"
#include "platform/sse_invalid.h"

namespace talpo::platform {

namespace {

// A word, not a bool: every target has lock-free atomics of that size, but
// GCC on riscv64 has no inline ones narrower than 32 bits.
std::atomic<int> interrupt_flag{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The thread that armed the interrupt: the one that reads and writes.
pthread_t interrupt_thread;
std::atomic<int> interrupt_thread_known{0};

extern "C" void on_interrupt(int sig) {
    interrupt_flag.store(1);
    // Taken by a worker, the signal would leave the writer waiting in its
    // write: it is passed on, to cut that wait short.
    if (interrupt_thread_known.load() != 0 && pthread_equal(pthread_self(), interrupt_thread) == 0)
        pthread_kill(interrupt_thread, sig);
}

bool write_fd(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

FaultHandler fault_handler = nullptr;
volatile sig_atomic_t in_fault = 0;
std::uintptr_t stack_top = 0;  // end of the mapping that holds the main stack, if known
alignas(16) unsigned char alternate_stack[1 << 16];

// The end of the mapping of /proc/self/maps that holds address, or 0.
std::uintptr_t mapping_end(std::uintptr_t address) {
    int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buf[4096];
    std::size_t held = 0;
    std::uintptr_t found = 0;
    for (;;) {
        ssize_t n = ::read(fd, buf + held, sizeof buf - held);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        held += static_cast<std::size_t>(n);
        std::size_t start = 0;
        for (std::size_t i = 0; i < held; ++i) {
            if (buf[i] != '\n') continue;
            // "lo-hi perms ...", both in hexadecimal
            std::uintptr_t lo = 0, hi = 0, *v = &lo;
            for (std::size_t j = start; j < i; ++j) {
                char c = buf[j];
                if (c == '-' && v == &lo) { v = &hi; continue; }
                int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
                if (d < 0) break;
                *v = *v * 16 + static_cast<std::uintptr_t>(d);
            }
            if (lo <= address && address < hi) found = hi;
            start = i + 1;
        }
        std::memmove(buf, buf + start, held - start);
        held -= start;
        if (held == sizeof buf) held = 0;  // a line longer than the buffer is no mapping of ours
    }
    ::close(fd);
    return found;
}

#if defined(__x86_64__)

FaultRecord::Invalid decode_invalid(const ucontext_t& uc) {
    return decode_sse_invalid(reinterpret_cast<const unsigned char*>(uc.uc_mcontext.gregs[REG_RIP]),
                              [&](unsigned n) -> const void* {
                                  return uc.uc_mcontext.fpregs ? &uc.uc_mcontext.fpregs->_xmm[n] : nullptr;
                              });
}

void fill_registers(FaultRecord& r, const ucontext_t& uc) {
    const greg_t* g = uc.uc_mcontext.gregs;
    auto u = [](greg_t v) { return static_cast<std::uint64_t>(v); };
    r.has_integer_registers = r.has_control_registers = r.has_segment_registers = true;
    r.ax = u(g[REG_RAX]);
    r.bx = u(g[REG_RBX]);
    r.cx = u(g[REG_RCX]);
    r.dx = u(g[REG_RDX]);
    r.si = u(g[REG_RSI]);
    r.di = u(g[REG_RDI]);
    r.bp = u(g[REG_RBP]);
    r.sp = u(g[REG_RSP]);
    r.ip = u(g[REG_RIP]);
    r.flags = u(g[REG_EFL]);
    // cs, gs, fs and (when the kernel says so) ss, 16 bits each; the record has no ds or es.
    std::uint64_t segments = u(g[REG_CSGSFS]);
    r.cs = segments & 0xFFFF;
    r.gs = (segments >> 16) & 0xFFFF;
    r.fs = (segments >> 32) & 0xFFFF;
    constexpr unsigned long sigcontext_ss = 2;
    if (uc.uc_flags & sigcontext_ss) r.ss = (segments >> 48) & 0xFFFF;
    r.instruction = r.ip;
}

#elif defined(__aarch64__)

void fill_registers(FaultRecord& r, const ucontext_t& uc) {
    r.has_control_registers = true;
    r.bp = uc.uc_mcontext.regs[29];
    r.sp = uc.uc_mcontext.sp;
    r.ip = uc.uc_mcontext.pc;
    r.flags = uc.uc_mcontext.pstate;
    r.instruction = r.ip;
}

#elif defined(__i386__)

FaultRecord::Invalid decode_invalid(const ucontext_t& uc) {
    // The C library's record of the x87 state is the kernel's frame cut short;
    // the whole frame has the XMM registers after it, when its magic says so.
    const auto* fp = reinterpret_cast<const struct _fpstate*>(uc.uc_mcontext.fpregs);
    return decode_sse_invalid(reinterpret_cast<const unsigned char*>(uc.uc_mcontext.gregs[REG_EIP]),
                              [&](unsigned n) -> const void* {
                                  return fp && fp->magic == 0 ? &fp->_xmm[n] : nullptr;
                              });
}

void fill_registers(FaultRecord& r, const ucontext_t& uc) {
    const greg_t* g = uc.uc_mcontext.gregs;
    auto u = [](greg_t v) { return static_cast<std::uint64_t>(static_cast<std::uint32_t>(v)); };
    r.has_integer_registers = r.has_control_registers = r.has_segment_registers = true;
    r.ax = u(g[REG_EAX]);
    r.bx = u(g[REG_EBX]);
    r.cx = u(g[REG_ECX]);
    r.dx = u(g[REG_EDX]);
    r.si = u(g[REG_ESI]);
    r.di = u(g[REG_EDI]);
    r.bp = u(g[REG_EBP]);
    r.sp = u(g[REG_ESP]);
    r.ip = u(g[REG_EIP]);
    r.flags = u(g[REG_EFL]);
    r.cs = u(g[REG_CS]) & 0xFFFF;
    r.ss = u(g[REG_SS]) & 0xFFFF;
    r.ds = u(g[REG_DS]) & 0xFFFF;
    r.es = u(g[REG_ES]) & 0xFFFF;
    r.fs = u(g[REG_FS]) & 0xFFFF;
    r.gs = u(g[REG_GS]) & 0xFFFF;
    r.instruction = r.ip;
}

#elif defined(__s390x__)

void fill_registers(FaultRecord& r, const ucontext_t& uc) {
    r.has_control_registers = true;
    r.bp = uc.uc_mcontext.gregs[11];
    r.sp = uc.uc_mcontext.gregs[15];
    r.ip = uc.uc_mcontext.psw.addr;
    r.flags = uc.uc_mcontext.psw.mask;
    r.instruction = r.ip;
}

#elif defined(__riscv) && __riscv_xlen == 64

void fill_registers(FaultRecord& r, const ucontext_t& uc) {
    r.has_control_registers = true;
    r.bp = uc.uc_mcontext.__gregs[REG_S0];
    r.sp = uc.uc_mcontext.__gregs[REG_SP];
    r.ip = uc.uc_mcontext.__gregs[REG_PC];
    r.instruction = r.ip;
}

#else

void fill_registers(FaultRecord&, const ucontext_t&) {}

#endif

// Copies stack words from sp upward; a word that cannot be read ends the copy.
void copy_stack(FaultRecord& r) {
    if (!r.has_control_registers) return;
    iovec local{r.stack, sizeof r.stack};
    iovec remote[FaultRecord::stack_capacity];
    for (std::size_t i = 0; i < FaultRecord::stack_capacity; ++i)
        remote[i] = {reinterpret_cast<void*>(r.sp + 4 * i), 4};
    ssize_t n = process_vm_readv(getpid(), &local, 1, remote, FaultRecord::stack_capacity, 0);
    if (n >= 0) {
        r.stack_words = static_cast<std::size_t>(n) / 4;
        return;
    }
    // Without that call, only inside the known stack mapping, and never for an
    // overflowed stack whose pointer may be past its end.
    if (stack_top == 0 || r.kind == FaultRecord::Kind::stack_overflow || r.sp >= stack_top) return;
    const auto* words = reinterpret_cast<const std::uint32_t*>(r.sp);
    while (r.stack_words < FaultRecord::stack_capacity && r.sp + 4 * (r.stack_words + 1) <= stack_top) {
        r.stack[r.stack_words] = words[r.stack_words];
        ++r.stack_words;
    }
}

void classify(FaultRecord& r, int sig, const siginfo_t& info, [[maybe_unused]] const ucontext_t& uc) {
    using Kind = FaultRecord::Kind;
    r.code = static_cast<std::uint32_t>(sig);
    switch (sig) {
    case SIGSEGV:
    case SIGBUS:
        r.kind = Kind::access_violation;
        r.address = reinterpret_cast<std::uintptr_t>(info.si_addr);
#if defined(__x86_64__) || defined(__i386__)
        r.write_access = (uc.uc_mcontext.gregs[REG_ERR] & 2) != 0;
#endif
        // A touch just below the stack pointer is the stack running out.
        if (sig == SIGSEGV && r.has_control_registers && r.address < r.sp + 4096 && r.address + 65536 >= r.sp)
            r.kind = Kind::stack_overflow;
        break;
    case SIGILL:
        r.kind = info.si_code == ILL_PRVOPC || info.si_code == ILL_PRVREG ? Kind::privileged_instruction
                                                                           : Kind::illegal_instruction;
        break;
    case SIGFPE:
        switch (info.si_code) {
        case FPE_INTDIV: r.kind = Kind::integer_divide_by_zero; break;
        case FPE_INTOVF: r.kind = Kind::integer_overflow; break;
        case FPE_FLTDIV: r.kind = Kind::float_divide_by_zero; break;
        case FPE_FLTOVF: r.kind = Kind::float_overflow; break;
        case FPE_FLTUND: r.kind = Kind::float_underflow; break;
        case FPE_FLTRES: r.kind = Kind::float_inexact; break;
        case FPE_FLTINV:
            r.kind = Kind::float_invalid;
#if defined(__x86_64__) || defined(__i386__)
            r.invalid = decode_invalid(uc);
#endif
            break;
        default: r.kind = Kind::other; break;
        }
        break;
    default: r.kind = Kind::other; break;
    }
    if (r.instruction == 0 && sig != SIGSEGV && sig != SIGBUS)
        r.instruction = reinterpret_cast<std::uintptr_t>(info.si_addr);
}

FaultRecord record;  // on no stack: the alternate one is small

extern "C" void on_fault_signal(int sig, siginfo_t* info, void* context) {
    // A signal sent by another process is no fault of ours; a fault while one
    // is being handled is left to the system.
    if (info->si_code <= 0 || in_fault || fault_handler == nullptr) {
        signal(sig, SIG_DFL);
        if (info->si_code <= 0) raise(sig);
        return;
    }
    in_fault = 1;
    const auto& uc = *static_cast<const ucontext_t*>(context);
    record = FaultRecord{};
    fill_registers(record, uc);
    classify(record, sig, *info, uc);
    copy_stack(record);
    // After a report the handler has ended the run in order; else it has
    // written the exception report and returns -1, which is 255 here.
    const FaultVerdict verdict = fault_handler(record);
    if (verdict.go_on) {
        in_fault = 0;  // noted; the run goes on
        return;
    }
    _exit(verdict.exit_status);
}

}  // namespace

void PosixPlatform::set_floating_point_environment() {
    std::fesetround(FE_TONEAREST);
    std::feclearexcept(FE_ALL_EXCEPT);
#if defined(__GLIBC__) && !defined(__riscv)
    // Fails, and leaves the exceptions untrapped, on processors that cannot
    // trap; for RISC-V, which never can, glibc has only a stub that warns.
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
#endif
}

void PosixPlatform::arm_interrupt() {
    interrupt_thread = pthread_self();
    interrupt_thread_known.store(1);
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocked console read returns
    // Ctrl+C and Ctrl+Break at the console; a kill, and the terminal gone,
    // end the run the same way, so that every record written stays.
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

bool interrupt_noted() { return interrupt_flag.load(std::memory_order_relaxed) != 0; }

// Told once: the look that finds it clears it.
bool PosixPlatform::interrupt_pending() {
    // Asked several times per grid point: a plain load first keeps that cheap.
    return interrupt_flag.load(std::memory_order_relaxed) != 0 && interrupt_flag.exchange(0) != 0;
}

unsigned PosixPlatform::processor_count() {
#if defined(CPU_COUNT)
    // The processors it may run on, not those the machine has: a process
    // held to two cores makes two threads.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

bool PosixPlatform::show_message_box(std::string_view text) {
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return write_fd(2, text);
    write_fd(fd, text);
    if (!text.empty() && text.back() != '\n') write_fd(fd, "\n");
    write_fd(fd, "[ OK ]");
    // Enter acknowledges it; so do the end of input and an interrupt.
    for (;;) {
        char c;
        ssize_t n = ::read(fd, &c, 1);
        if (n <= 0 || c == '\n') break;
    }
    ::close(fd);
    return true;
}

void PosixPlatform::arm_fault_handler(FaultHandler handler) {
    fault_handler = handler;
    int local = 0;
    stack_top = mapping_end(reinterpret_cast<std::uintptr_t>(&local));

    stack_t ss{};
    ss.ss_sp = alternate_stack;
    ss.ss_size = sizeof alternate_stack;
    sigaltstack(&ss, nullptr);

    struct sigaction sa {};
    sa.sa_sigaction = on_fault_signal;
    sigemptyset(&sa.sa_mask);
    // SA_NODEFER: a handler that leaves by a jump leaves the signal mask as it was.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaction(sig, &sa, nullptr);
}

}  // namespace talpo::platform
