// The Windows backend of the platform interface: every operation is the Win32
// call itself, with no emulation of another system in between.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <float.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sse_invalid.h"

namespace talpo::platform {

namespace {

// The one mapping of Windows error codes onto SysError.
SysError sys_error_from_windows(DWORD e) {
    switch (e) {
    case ERROR_SUCCESS: return SysError::none;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return SysError::not_found;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return SysError::permission_denied;
    case ERROR_TOO_MANY_OPEN_FILES: return SysError::too_many_open_files;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return SysError::no_space;
    case ERROR_WRITE_PROTECT: return SysError::read_only_file_system;
    case ERROR_NOT_READY: return SysError::unavailable;
    case ERROR_FILENAME_EXCED_RANGE: return SysError::name_too_long;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return SysError::exists;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE: return SysError::io_error;
    case ERROR_INVALID_HANDLE: return SysError::invalid_handle;
    default: return e > 256 ? SysError::io_error : SysError::unknown;
    }
}

SysError last_error() { return sys_error_from_windows(GetLastError()); }

HANDLE native(Handle h) { return reinterpret_cast<HANDLE>(h); }

// GetStdHandle gives a null handle to a process started without that stream.
bool usable(Handle h) { return h != no_handle && h != 0; }

// The Win32 calls want NUL-terminated names; opening a file is not on the
// per-point path, so a string will do.
std::string c_name(std::string_view name) { return std::string(name); }

// A device such as NUL or CON is no entry of a directory: FindFirstFileA does
// not find it, but it opens as a character device.
bool is_character_device(const std::string& name) {
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool character = GetFileType(h) == FILE_TYPE_CHAR;
    CloseHandle(h);
    return character;
}

// A word, as in the POSIX backend: lock-free on every target.
std::atomic<int> interrupt_flag{0};

BOOL WINAPI on_console_event(DWORD event) {
    interrupt_flag.store(1);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    // The console closing, log-off, shut-down: the process ends as soon as
    // this returns, so it waits for the run to end in order (the system
    // ends it anyway after its time-out).
    Sleep(INFINITE);
    return TRUE;
}

// A console read cut short by Ctrl+C returns no bytes at once, while the
// handler runs on a thread of its own; give that thread a moment to set the
// flag, so that the cut read is told from the end of the input. The flag is
// taken, as interrupt_pending() takes it.
bool interrupt_follows() {
    for (int i = 0; i < 50 && interrupt_flag.load() == 0; ++i) Sleep(10);
    return interrupt_flag.exchange(0) != 0;
}

FaultHandler fault_handler = nullptr;

// The processor's state as each kind of Windows keeps it in a CONTEXT.
#if defined(_WIN64)

std::uint64_t instruction_pointer(const CONTEXT& c) { return c.Rip; }
unsigned x87_status_word(const CONTEXT& c) { return c.FltSave.StatusWord; }
std::uint32_t mxcsr(const CONTEXT& c) { return c.MxCsr; }
const void* xmm_register(const CONTEXT& c, unsigned n) { return &c.FltSave.XmmRegisters[n]; }

void copy_registers(FaultRecord& r, const CONTEXT& c) {
    r.ax = c.Rax;
    r.bx = c.Rbx;
    r.cx = c.Rcx;
    r.dx = c.Rdx;
    r.si = c.Rsi;
    r.di = c.Rdi;
    r.bp = c.Rbp;
    r.sp = c.Rsp;
    r.ip = c.Rip;
}

#else

// 32-bit x86: the x87 state in FloatSave, the SSE state in ExtendedRegisters,
// an FXSAVE image (MXCSR at byte 24, xmm0 to xmm7 from byte 160).
constexpr std::size_t fxsave_mxcsr = 24;
constexpr std::size_t fxsave_xmm = 160;

bool has_extended_registers(const CONTEXT& c) {
    return (c.ContextFlags & CONTEXT_EXTENDED_REGISTERS) == CONTEXT_EXTENDED_REGISTERS;
}

std::uint64_t instruction_pointer(const CONTEXT& c) { return c.Eip; }
unsigned x87_status_word(const CONTEXT& c) { return static_cast<unsigned>(c.FloatSave.StatusWord); }
std::uint32_t mxcsr(const CONTEXT& c) {
    if (!has_extended_registers(c)) return 0;
    std::uint32_t v;
    std::memcpy(&v, c.ExtendedRegisters + fxsave_mxcsr, sizeof v);
    return v;
}
const void* xmm_register(const CONTEXT& c, unsigned n) {
    if (!has_extended_registers(c) || n >= 8) return nullptr;
    return c.ExtendedRegisters + fxsave_xmm + 16 * n;
}

void copy_registers(FaultRecord& r, const CONTEXT& c) {
    r.ax = c.Eax;
    r.bx = c.Ebx;
    r.cx = c.Ecx;
    r.dx = c.Edx;
    r.si = c.Esi;
    r.di = c.Edi;
    r.bp = c.Ebp;
    r.sp = c.Esp;
    r.ip = c.Eip;
}

#endif

// 32-bit Windows reports every SSE exception as multiple traps (or faults);
// MXCSR tells which it was: a flag raised whose exception is unmasked.
FaultRecord::Kind sse_fault_kind(std::uint32_t control_status) {
    using Kind = FaultRecord::Kind;
    const std::uint32_t raised = control_status & ~(control_status >> 7) & 0x3F;
    if (raised & 0x01) return Kind::float_invalid;
    if (raised & 0x04) return Kind::float_divide_by_zero;
    if (raised & 0x08) return Kind::float_overflow;
    if (raised & 0x10) return Kind::float_underflow;
    if (raised & 0x02) return Kind::float_denormal_operand;
    if (raised & 0x20) return Kind::float_inexact;
    return Kind::other;
}

FaultRecord::Kind fault_kind(const EXCEPTION_RECORD& er, const CONTEXT& context) {
    using Kind = FaultRecord::Kind;
    switch (er.ExceptionCode) {
    case STATUS_FLOAT_MULTIPLE_TRAPS:
    case STATUS_FLOAT_MULTIPLE_FAULTS: return sse_fault_kind(mxcsr(context));
    case EXCEPTION_ACCESS_VIOLATION: return Kind::access_violation;
    case EXCEPTION_ILLEGAL_INSTRUCTION: return Kind::illegal_instruction;
    case EXCEPTION_PRIV_INSTRUCTION: return Kind::privileged_instruction;
    case EXCEPTION_STACK_OVERFLOW: return Kind::stack_overflow;
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return Kind::integer_divide_by_zero;
    case EXCEPTION_INT_OVERFLOW: return Kind::integer_overflow;
    case EXCEPTION_FLT_DENORMAL_OPERAND: return Kind::float_denormal_operand;
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return Kind::float_divide_by_zero;
    case EXCEPTION_FLT_INEXACT_RESULT: return Kind::float_inexact;
    case EXCEPTION_FLT_INVALID_OPERATION: return Kind::float_invalid;
    case EXCEPTION_FLT_OVERFLOW: return Kind::float_overflow;
    case EXCEPTION_FLT_UNDERFLOW: return Kind::float_underflow;
    case EXCEPTION_FLT_STACK_CHECK:
        // The x87 status word tells the two apart: C1 set is an overflow.
        return (x87_status_word(context) & 0x0200) != 0 ? Kind::float_stack_overflow
                                                         : Kind::float_stack_underflow;
    default: return Kind::other;
    }
}

FaultRecord::Invalid invalid_operation(const CONTEXT& c) {
    return decode_sse_invalid(reinterpret_cast<const unsigned char*>(instruction_pointer(c)),
                              [&](unsigned n) { return xmm_register(c, n); });
}

// The stack words from sp upward, as many as lie in readable committed memory.
void copy_stack(FaultRecord& r) {
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(reinterpret_cast<const void*>(r.sp), &region, sizeof region) == 0) return;
    const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                           PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    if (region.State != MEM_COMMIT || (region.Protect & readable) == 0 || (region.Protect & PAGE_GUARD) != 0)
        return;
    const std::uint64_t end = reinterpret_cast<std::uint64_t>(region.BaseAddress) + region.RegionSize;
    std::size_t words = 0;
    while (words < FaultRecord::stack_capacity && r.sp + 4 * (words + 1) <= end) {
        std::memcpy(&r.stack[words], reinterpret_cast<const void*>(r.sp + 4 * words), 4);
        ++words;
    }
    r.stack_words = words;
}

FaultRecord fault_record(const EXCEPTION_POINTERS& ep) {
    const EXCEPTION_RECORD& er = *ep.ExceptionRecord;
    const CONTEXT& c = *ep.ContextRecord;
    FaultRecord r;
    r.kind = fault_kind(er, c);
    if (r.kind == FaultRecord::Kind::float_invalid) r.invalid = invalid_operation(c);
    r.code = er.ExceptionCode;
    r.instruction = reinterpret_cast<std::uint64_t>(er.ExceptionAddress);
    if (er.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && er.NumberParameters >= 2) {
        r.write_access = er.ExceptionInformation[0] == 1;
        r.address = er.ExceptionInformation[1];
    }
    r.has_integer_registers = (c.ContextFlags & CONTEXT_INTEGER) == CONTEXT_INTEGER;
    r.has_control_registers = (c.ContextFlags & CONTEXT_CONTROL) == CONTEXT_CONTROL;
    r.has_segment_registers = (c.ContextFlags & CONTEXT_SEGMENTS) == CONTEXT_SEGMENTS;
    copy_registers(r, c);
    r.flags = c.EFlags;
    r.cs = c.SegCs;
    r.ss = c.SegSs;
    r.ds = c.SegDs;
    r.es = c.SegEs;
    r.fs = c.SegFs;
    r.gs = c.SegGs;
    if (r.has_control_registers) copy_stack(r);
    return r;
}

// The report is written only where someone can read it: with no window of
// ours active and a console output device to open; otherwise the system's own
// handling of an unhandled fault applies.
bool report_can_be_read() {
    if (GetActiveWindow() != nullptr) return false;
    HANDLE console = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return false;
    CloseHandle(console);
    return true;
}

// While set, standard error has no handle, and the exception report finds
// nowhere to go. Nothing but that report writes there.
std::atomic<bool> report_unreadable{false};

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* ep) {
    if (fault_handler == nullptr) return EXCEPTION_CONTINUE_SEARCH;
    // The handler ends the run in order after a report, or writes the
    // exception report (-1), which may have found nowhere to go, or says
    // the run goes on after the instruction that trapped.
    report_unreadable.store(!report_can_be_read());
    const FaultVerdict verdict = fault_handler(fault_record(*ep));
    if (verdict.go_on) return EXCEPTION_CONTINUE_EXECUTION;
    const int status = verdict.exit_status;
    if (status == -1 && report_unreadable.load()) return EXCEPTION_CONTINUE_SEARCH;
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    return EXCEPTION_EXECUTE_HANDLER;
}

class Win32Platform final : public Platform {
public:
    // Takes the environment as it stands now.
    Win32Platform() {
        char* block = GetEnvironmentStringsA();
        if (block == nullptr) return;
        for (const char* entry = block; *entry != '\0'; entry += std::strlen(entry) + 1)
            environment_.emplace_back(entry);
        FreeEnvironmentStringsA(block);
    }

    Handle standard_handle(StandardStream s) override {
        DWORD which = s == StandardStream::input    ? STD_INPUT_HANDLE
                      : s == StandardStream::output ? STD_OUTPUT_HANDLE
                                                    : STD_ERROR_HANDLE;
        if (s == StandardStream::error && report_unreadable.load()) return no_handle;
        HANDLE h = GetStdHandle(which);
        if (h == nullptr || h == INVALID_HANDLE_VALUE) return no_handle;
        return reinterpret_cast<Handle>(h);
    }

    // ReadFile and WriteFile move bytes unchanged; there is nothing to switch off.
    void set_binary(Handle) override {}

    DeviceKind device_kind(Handle h) override {
        if (!usable(h)) return DeviceKind::unknown;
        switch (GetFileType(native(h))) {
        case FILE_TYPE_CHAR: return DeviceKind::character;
        case FILE_TYPE_DISK: return DeviceKind::file;
        case FILE_TYPE_PIPE:
        case FILE_TYPE_REMOTE: return DeviceKind::other;
        default: return DeviceKind::unknown;
        }
    }

    // A console answers GetConsoleMode; the null device and a serial port do not.
    bool is_terminal(Handle h) override {
        DWORD mode = 0;
        return usable(h) && GetConsoleMode(native(h), &mode) != 0;
    }

    bool exists(std::string_view name) override {
        return GetFileAttributesA(c_name(name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    LookUpResult look_up(std::string_view name) override {
        LookUpResult r;
        const std::string n = c_name(name);
        WIN32_FIND_DATAA data;
        HANDLE found = FindFirstFileA(n.c_str(), &data);
        if (found != INVALID_HANDLE_VALUE) {
            FindClose(found);
            r.found = true;
            r.read_only = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
            r.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            return r;
        }
        const SysError error = last_error();
        if (is_character_device(n)) {
            r.found = true;
            r.device = true;
            return r;
        }
        r.error = error;
        return r;
    }

    FullPathResult full_path(std::string_view name, std::span<char> buffer) override {
        if (buffer.empty()) return {0, SysError::name_too_long};
        const DWORD capacity = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), MAXDWORD));
        const DWORD length = GetFullPathNameA(c_name(name).c_str(), capacity, buffer.data(), nullptr);
        if (length == 0) return {0, last_error()};
        // A buffer too small gives the size needed, terminator included.
        if (length >= capacity) return {0, SysError::name_too_long};
        return {length, SysError::none};
    }

    OpenResult open(std::string_view name, OpenMode mode) override {
        const std::string n = c_name(name);
        // Every handle is inherited by child processes, as descriptors are
        // on POSIX systems.
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE h = INVALID_HANDLE_VALUE;
        switch (mode) {
        case OpenMode::read_write_existing:
            h = CreateFileA(n.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, &inheritable, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
            break;
        case OpenMode::read_write_always:
            h = CreateFileA(n.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, &inheritable, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
            break;
        case OpenMode::read_only:
            h = CreateFileA(n.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            break;
        // Never asked here: a named pipe is no entry that the look-up finds,
        // and a client's open connects to a listening server or fails at once.
        case OpenMode::write_only:
            h = CreateFileA(n.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
            break;
        }
        if (h == INVALID_HANDLE_VALUE) return {no_handle, last_error()};
        return {reinterpret_cast<Handle>(h), SysError::none};
    }

    IoResult read(Handle h, void* data, std::size_t size) override {
        if (!usable(h)) return {0, SysError::invalid_handle, false};
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
        DWORD got = 0;
        if (!ReadFile(native(h), data, ask, &got, nullptr)) {
            const DWORD e = GetLastError();
            if (e == ERROR_BROKEN_PIPE) return {0, SysError::none, false};  // the writer has gone: end of data
            if (e == ERROR_OPERATION_ABORTED && interrupt_follows()) return {got, SysError::none, true};
            return {got, sys_error_from_windows(e), false};
        }
        // A console in line mode hands over at least the line end; no bytes
        // at all means the read was cut short.
        DWORD console_mode = 0;
        if (got == 0 && size > 0 && GetConsoleMode(native(h), &console_mode) && interrupt_follows())
            return {0, SysError::none, true};
        return {got, SysError::none, false};
    }

    IoResult write(Handle h, const void* data, std::size_t size) override {
        if (!usable(h)) return {0, SysError::invalid_handle, false};
        const auto* bytes = static_cast<const char*>(data);
        std::size_t done = 0;
        // A partial write goes on, as on POSIX: a full disk then fails with
        // its own error, told with what did get written.
        while (done < size) {
            const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size - done, MAXDWORD));
            DWORD put = 0;
            if (!WriteFile(native(h), bytes + done, ask, &put, nullptr)) return {done + put, last_error(), false};
            if (put == 0) break;
            done += put;
        }
        return {done, SysError::none, false};
    }

    SysError truncate(Handle h, std::uint64_t position) override {
        if (!usable(h)) return SysError::invalid_handle;
        LONG high = static_cast<LONG>(position >> 32);
        SetLastError(ERROR_SUCCESS);
        if (SetFilePointer(native(h), static_cast<LONG>(position & 0xFFFFFFFFu), &high, FILE_BEGIN) ==
                INVALID_SET_FILE_POINTER &&
            GetLastError() != ERROR_SUCCESS)
            return last_error();
        if (!SetEndOfFile(native(h))) return last_error();
        return SysError::none;
    }

    bool file_position(Handle h, std::uint64_t& position) override {
        if (!usable(h)) return false;
        LARGE_INTEGER zero{}, at{};
        if (!SetFilePointerEx(native(h), zero, &at, FILE_CURRENT)) return false;
        position = static_cast<std::uint64_t>(at.QuadPart);
        return true;
    }

    SysError close(Handle h) override {
        if (!usable(h)) return SysError::invalid_handle;
        return CloseHandle(native(h)) ? SysError::none : last_error();
    }

    std::span<const std::string> environment() override { return environment_; }

    // Doubles are computed in SSE2 registers, which always round to 53 bits;
    // rounding and the trap masks are set here.
    void set_floating_point_environment() override {
        unsigned int control = 0;
        _clearfp();
        _controlfp_s(&control, _RC_NEAR, _MCW_RC);
        _controlfp_s(&control, _EM_INEXACT | _EM_UNDERFLOW | _EM_DENORMAL, _MCW_EM);
    }

    void arm_interrupt() override { SetConsoleCtrlHandler(on_console_event, TRUE); }

    // Told once: the look that finds it clears it.
    bool interrupt_pending() override { return interrupt_flag.exchange(0) != 0; }

    bool show_message_box(std::string_view text) override {
        // The text layer collects at most 1023 characters.
        char message[1024];
        const std::size_t n = std::min(text.size(), sizeof message - 1);
        std::memcpy(message, text.data(), n);
        message[n] = '\0';
        return MessageBoxA(nullptr, message, "", MB_SYSTEMMODAL | MB_OK) != 0;
    }

    unsigned processor_count() override {
        DWORD_PTR process = 0;
        DWORD_PTR system = 0;
        if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
        unsigned n = 0;
        for (; process != 0; process &= process - 1) ++n;
        return n;
    }

    void arm_fault_handler(FaultHandler handler) override {
        fault_handler = handler;
        // Room on the faulting thread's own stack for the report of a stack overflow.
        ULONG reserve = 64 * 1024;
        SetThreadStackGuarantee(&reserve);
        SetUnhandledExceptionFilter(on_unhandled_exception);
    }

private:
    std::vector<std::string> environment_;  // "NAME=value", as at construction
};

}  // namespace

Platform& system_platform() {
    static Win32Platform platform;
    return platform;
}

}  // namespace talpo::platform
