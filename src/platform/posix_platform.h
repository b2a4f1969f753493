// The POSIX backend of the platform interface. posix.cpp serves the standard
// streams, files and the environment; posix_process.cpp the process
// operations (floating-point environment, interrupt, message box, faults).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace talpo::platform {

class PosixPlatform final : public Platform {
public:
    // Takes the environment as it stands now.
    PosixPlatform();

    // posix.cpp
    Handle standard_handle(StandardStream s) override;
    void set_binary(Handle h) override;
    DeviceKind device_kind(Handle h) override;
    bool is_terminal(Handle h) override;
    bool exists(std::string_view name) override;
    LookUpResult look_up(std::string_view name) override;
    FullPathResult full_path(std::string_view name, std::span<char> buffer) override;
    OpenResult open(std::string_view name, OpenMode mode) override;
    // On an interrupted call the read is retried, unless interrupt_pending():
    // then it returns with interrupted set. A terminal's line ending in LF
    // alone is handed over ending in CR LF.
    IoResult read(Handle h, void* data, std::size_t size) override;
    IoResult write(Handle h, const void* data, std::size_t size) override;
    SysError truncate(Handle h, std::uint64_t position) override;
    bool file_position(Handle h, std::uint64_t& position) override;
    SysError close(Handle h) override;
    std::span<const std::string> environment() override;

    // posix_process.cpp
    void set_floating_point_environment() override;
    void arm_interrupt() override;
    bool interrupt_pending() override;
    bool show_message_box(std::string_view text) override;
    unsigned processor_count() override;
    void arm_fault_handler(FaultHandler handler) override;

private:
    std::vector<std::string> environment_;  // "NAME=value", as at construction
    Handle pending_line_feed_ = no_handle;  // a terminal whose LF did not fit the last read
    bool no_waiting_ = false;               // an interrupt has cut a write short: the run is ending
};

// Whether an interrupt has come that interrupt_pending() has not yet told,
// without taking it (posix_process.cpp).
bool interrupt_noted();

// The one mapping of errno values onto SysError.
SysError sys_error_from_errno(int e);

}  // namespace talpo::platform
