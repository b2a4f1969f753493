// What the text layer needs of the operating system, in the text layer's terms.
//
// One backend per operating system serves it, and the build picks it:
// posix.cpp with posix_process.cpp, or win32.cpp. Tests substitute their own
// Platform that fails the k-th call, writes short or records every call. No
// operating-system type is visible above this header. The backends hand over
// what the system says (names, the environment as it stands); the rules of the
// text layer built on them (which names are never found, how variables are
// matched) are the text layer's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace talpo::platform {

using Handle = std::intptr_t;
inline constexpr Handle no_handle = -1;

// Operating-system errors, as far as the text layer tells them apart; each
// backend maps its own error numbers onto these in one function.
enum class SysError : uint8_t {
    none,
    not_found,          // file or path not found, invalid or bad name
    permission_denied,  // access denied, sharing or lock violation
    too_many_open_files,
    no_space,
    read_only_file_system,
    unavailable,  // device not ready
    name_too_long,
    exists,
    io_error,        // device faults
    file_too_large,  // beyond the largest file the system allows this process
    invalid_handle,  // the handle is not valid (standard output closed)
    unknown,
    // Told apart only where the system's own words are shown; the text
    // layer's reports take symlink_loop (too many symbolic links on the
    // way) and not_a_directory (a part of the path is no directory) as
    // not_found, and no_device (no such device or address) as unavailable.
    symlink_loop,
    not_a_directory,
    no_device,
};

// The status text of an operating-system error ("Permission denied", ...),
// as the text layer's reports give it.
std::string_view sys_error_text(SysError e);

// The system's own words for an error ("Too many levels of symbolic
// links"), for messages outside the text layer's reports.
std::string_view sys_error_own_text(SysError e);

enum class StandardStream : uint8_t { input, output, error };

// What stands behind a handle: a character device (a terminal, the null
// device), an ordinary file (which can be cut), or anything else that takes a
// stream of bytes (a pipe, a socket).
enum class DeviceKind : uint8_t { character, file, other, unknown };

struct LookUpResult {
    bool found = false;
    bool read_only = false;
    bool directory = false;
    bool device = false;
    bool fifo = false;                // neither an ordinary file nor a directory nor a device
    SysError error = SysError::none;  // why a name that exists was not found
};

enum class OpenMode : uint8_t {
    read_write_existing,  // read and write, the file must exist; others may read
    read_write_always,    // the same, creating a missing file
    read_only,            // read, the file must exist; others may read and write
    // Write, the name must exist: for a FIFO, which opened for reading too
    // would have the program for its reader. The open waits for a reader;
    // the console interrupt ends the wait.
    write_only,
};

struct OpenResult {
    Handle handle = no_handle;
    SysError error = SysError::none;
    bool interrupted = false;  // the console interrupt ended the wait for a reader
};

struct IoResult {
    std::size_t count = 0;            // bytes moved, also when the call then failed
    SysError error = SysError::none;  // a failed call; a read of 0 bytes with none is the end of the data
    bool interrupted = false;         // the call was cut short by the console interrupt
};

struct FullPathResult {
    std::size_t length = 0;           // characters written, without the terminator
    SysError error = SysError::none;  // the expansion failed, or did not fit the buffer
};

struct FaultRecord;  // defined with the process operations below
// What the fault handler decided, which every backend does as told: go on
// after the faulting instruction (nothing written), or end the process at
// once with exit_status: -1 after the exception report, the run's own status
// after a report.
struct FaultVerdict {
    bool go_on = false;
    int exit_status = -1;
};
using FaultHandler = FaultVerdict (*)(const FaultRecord&);

class Platform {
public:
    virtual ~Platform() = default;

    // --- standard streams and files ---
    virtual Handle standard_handle(StandardStream s) = 0;
    // No line-end translation on this handle, in either direction.
    virtual void set_binary(Handle h) = 0;
    virtual DeviceKind device_kind(Handle h) = 0;
    // Whether h is a terminal or console a person reads, which a character
    // device such as the null device is not.
    virtual bool is_terminal(Handle h) = 0;
    // Whether the name exists at all.
    virtual bool exists(std::string_view name) = 0;
    // Look-up of an existing name: its attributes.
    virtual LookUpResult look_up(std::string_view name) = 0;
    // The name joined to the current directory and normalised, into buffer
    // (NUL-terminated); fails when the result needs more than buffer.size() - 1.
    virtual FullPathResult full_path(std::string_view name, std::span<char> buffer) = 0;
    virtual OpenResult open(std::string_view name, OpenMode mode) = 0;
    virtual IoResult read(Handle h, void* data, std::size_t size) = 0;
    // Writes on after a partial write until all is written or a call fails;
    // count is what reached the handle either way. A write that waits (a full
    // pipe) ends with interrupted set when the console interrupt comes, or
    // has come, and from then on no write of the run waits: one the handle
    // cannot take at once fails with SysError::unavailable.
    virtual IoResult write(Handle h, const void* data, std::size_t size) = 0;
    // Cut the file at position (and leave the file position there).
    virtual SysError truncate(Handle h, std::uint64_t position) = 0;
    // Where in its file a handle that the program did not open stands, so
    // that it can be cut back there; false when that cannot be told.
    virtual bool file_position(Handle, std::uint64_t&) { return false; }
    virtual SysError close(Handle h) = 0;
    // The environment as taken at start: its entries "NAME=value", unchanged.
    virtual std::span<const std::string> environment() = 0;

    // --- the process ---
    // Round to nearest, double precision; invalid, division by zero and
    // overflow trapped where the processor offers it.
    virtual void set_floating_point_environment() = 0;
    // The console interrupt, and the system asking the process to end (a
    // terminal closed, a kill), set a flag and do nothing else.
    virtual void arm_interrupt() = 0;
    // Whether an interrupt came since the last call that answered yes: each
    // interrupt is told once, and none is lost.
    virtual bool interrupt_pending() = 0;
    // Show text with an empty title and one OK button; returns once it is
    // acknowledged, false when it could not be shown at all.
    virtual bool show_message_box(std::string_view text) = 0;
    // The processors this process may run on; at least 1.
    virtual unsigned processor_count() = 0;
    // Faults that nothing else handles are passed to handler, on a stack of
    // their own, and the process then ends with the status it returns; the
    // handler must use only async-signal-safe operations.
    virtual void arm_fault_handler(FaultHandler handler) = 0;
};

// The backend this program was built with.
Platform& system_platform();

// The value of the environment variable whose name equals name in ASCII
// letters of any case: the first such entry of the environment taken at start.
std::optional<std::string_view> environment_value(Platform& p, std::string_view name);

// A fault as the fault handler sees it: what happened, where, and as much of
// the processor's state as the platform's record of it holds. Registers are
// kept at their full width; a report shows what it needs of them.
struct FaultRecord {
    enum class Kind : std::uint8_t {
        access_violation,
        illegal_instruction,
        privileged_instruction,
        stack_overflow,
        integer_divide_by_zero,
        integer_overflow,
        float_denormal_operand,
        float_divide_by_zero,
        float_inexact,
        float_invalid,
        float_overflow,
        float_stack_overflow,
        float_stack_underflow,
        float_underflow,
        other,
    };
    // Which operation an invalid-operation fault came from, where the platform can tell.
    enum class Invalid : std::uint8_t { unknown, zero_by_zero, to_integer, square_root, logarithm };

    Kind kind = Kind::other;
    Invalid invalid = Invalid::unknown;
    std::uint32_t code = 0;          // the platform's own code for the fault
    std::uint64_t instruction = 0;   // address of the faulting instruction
    std::uint64_t address = 0;       // access violation: the address referenced
    bool write_access = false;       // access violation: by a write

    bool has_integer_registers = false;
    bool has_control_registers = false;
    bool has_segment_registers = false;
    std::uint64_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
    std::uint64_t bp = 0, sp = 0, ip = 0, flags = 0;
    std::uint64_t cs = 0, ss = 0, ds = 0, es = 0, fs = 0, gs = 0;

    // 32-bit words of the stack from sp upward, as far as they could be read.
    static constexpr std::size_t stack_capacity = 72;
    std::uint32_t stack[stack_capacity] = {};
    std::size_t stack_words = 0;
};

}  // namespace talpo::platform
