// The status texts of operating-system errors, the same on every backend;
// each backend maps its own error numbers onto SysError.
#include "platform/platform.h"

namespace talpo::platform {

std::string_view sys_error_text(SysError e) {
    switch (e) {
        case SysError::none: return {};
        case SysError::not_found: return "No such file or directory";
        case SysError::permission_denied: return "Permission denied";
        case SysError::too_many_open_files: return "Too many open files";
        case SysError::no_space: return "No space left on device";
        case SysError::read_only_file_system: return "Read-only file system";
        case SysError::unavailable: return "Resource unavailable, try again";
        case SysError::name_too_long: return "Invalid argument";
        case SysError::exists: return "File exists";
        case SysError::io_error: return "I/O error";
        case SysError::file_too_large: return "File too large";
        case SysError::invalid_handle:  // no text of its own
        case SysError::unknown: return "unknown error";
    }
    return "unknown error";
}

}  // namespace talpo::platform
