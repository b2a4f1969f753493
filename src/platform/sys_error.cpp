// The status texts of operating-system errors, the same on every backend;
// each backend maps its own error numbers onto SysError.
#include "platform/platform.h"

namespace talpo::platform {

// Several errors share one text here, so a text can't be mapped back to a single SysError; none
// gives an empty view. The views refer to string literals and stay valid for the whole run.
std::string_view sys_error_text(SysError e) {
    switch (e) {
        case SysError::none: return {};
        case SysError::not_found:
        case SysError::symlink_loop:
        case SysError::not_a_directory: return "No such file or directory";
        case SysError::permission_denied: return "Permission denied";
        case SysError::too_many_open_files: return "Too many open files";
        case SysError::no_space: return "No space left on device";
        case SysError::read_only_file_system: return "Read-only file system";
        case SysError::unavailable:
        case SysError::no_device: return "Resource unavailable, try again";
        case SysError::name_too_long: return "Invalid argument";
        case SysError::exists: return "File exists";
        case SysError::io_error: return "I/O error";
        case SysError::file_too_large: return "File too large";
        case SysError::invalid_handle:  // no text of its own
        case SysError::unknown: return "unknown error";
    }
    // Reached by a value that matches no case; with no default label above, a compiler can warn of
    // an enumerator left out.
    return "unknown error";
}

// Tells apart what sys_error_text merges: no_device reads "No such device or address" here,
// "Resource unavailable, try again" there.
std::string_view sys_error_own_text(SysError e) {
    switch (e) {
        case SysError::symlink_loop: return "Too many levels of symbolic links";
        case SysError::not_a_directory: return "Not a directory";
        case SysError::no_device: return "No such device or address";
        case SysError::name_too_long: return "File name too long";
        case SysError::invalid_handle: return "Bad file descriptor";
        // The rest keep the shared text, so none stays empty here too.
        default: return sys_error_text(e);
    }
}

}  // namespace talpo::platform
