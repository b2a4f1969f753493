// The POSIX backend: standard streams, files and the environment, stated in
// the text layer's terms. The process operations are in posix_process.cpp.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix_platform.h"

extern char** environ;

namespace talpo::platform {

namespace {

// A standard descriptor closed at start is taken by /dev/null, so that no
// file opened later gets its number; the platform still treats that stream
// as having no handle.
struct StandardDescriptors {
    bool closed[3] = {false, false, false};
};

const StandardDescriptors& occupy_closed_standard_descriptors() {
    static const StandardDescriptors d = [] {
        StandardDescriptors r;
        for (int fd = 0; fd < 3; ++fd) {
            if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
            r.closed[fd] = true;
            int n = ::open("/dev/null", O_RDWR);
            if (n >= 0 && n != fd) {
                dup2(n, fd);
                ::close(n);
            }
        }
        // A write to a pipe whose reader has gone, or beyond the file-size
        // limit, is a failed write, not the end of the process.
        signal(SIGPIPE, SIG_IGN);
        signal(SIGXFSZ, SIG_IGN);
        return r;
    }();
    return d;
}

// Before main, ahead of anything that could open a file.
[[maybe_unused]] const StandardDescriptors& standard_descriptors = occupy_closed_standard_descriptors();

// A name as the system calls want it: NUL-terminated, at most PATH_MAX bytes.
class CName {
public:
    explicit CName(std::string_view s) : ok_(s.size() < sizeof text_ && s.find('\0') == std::string_view::npos) {
        if (ok_) {
            std::memcpy(text_, s.data(), s.size());
            text_[s.size()] = '\0';
        }
    }
    bool ok() const { return ok_; }
    const char* c_str() const { return text_; }

private:
    bool ok_;
    char text_[PATH_MAX];
};

int fd_of(Handle h) { return static_cast<int>(h); }

// Calls again what a signal cut short. A read gives up instead when the
// console interrupt is pending (it returns -1 with errno EINTR), so that the
// run can end.
template <typename Call>
auto retry(Call call, Platform* unless_interrupt = nullptr) {
    for (;;) {
        auto r = call();
        if (r != -1 || errno != EINTR) return r;
        if (unless_interrupt && unless_interrupt->interrupt_pending()) {
            errno = EINTR;
            return r;
        }
    }
}

// Appends path to out, resolving "." and ".." by the text alone.
void append_normalised(std::string& out, std::string_view path) {
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view part = path.substr(i, j - i);
        if (part == "..") {
            std::size_t cut = out.rfind('/');
            out.resize(cut == std::string::npos ? 0 : cut);
        } else if (!part.empty() && part != ".") {
            out += '/';
            out += part;
        }
        i = j + 1;
    }
}

}  // namespace

SysError sys_error_from_errno(int e) {
    switch (e) {
        case 0: return SysError::none;
        case ENOENT: return SysError::not_found;
        case ENOTDIR: return SysError::not_a_directory;
        case ELOOP: return SysError::symlink_loop;
        case EACCES:
        case EPERM:
        case EBUSY:
        case EISDIR:
        case ETXTBSY: return SysError::permission_denied;
        case EMFILE:
        case ENFILE: return SysError::too_many_open_files;
        case ENOSPC:
        case EDQUOT: return SysError::no_space;
        case EFBIG: return SysError::file_too_large;
        case EROFS: return SysError::read_only_file_system;
        case EAGAIN: return SysError::unavailable;
        case ENXIO:
        case ENODEV: return SysError::no_device;
        case ENAMETOOLONG: return SysError::name_too_long;
        case EEXIST: return SysError::exists;
        case EIO: return SysError::io_error;
        case EBADF: return SysError::invalid_handle;
        default: return SysError::unknown;
    }
}

PosixPlatform::PosixPlatform() {
    occupy_closed_standard_descriptors();
    for (char** e = environ; e && *e; ++e) environment_.emplace_back(*e);
}

Handle PosixPlatform::standard_handle(StandardStream s) {
    auto i = static_cast<int>(s);
    return occupy_closed_standard_descriptors().closed[i] ? no_handle : static_cast<Handle>(i);
}

// Bytes pass unchanged on POSIX already.
void PosixPlatform::set_binary(Handle) {}

DeviceKind PosixPlatform::device_kind(Handle h) {
    struct stat st;
    if (h < 0 || fstat(fd_of(h), &st) != 0) return DeviceKind::unknown;
    if (S_ISCHR(st.st_mode) || isatty(fd_of(h))) return DeviceKind::character;
    return S_ISREG(st.st_mode) ? DeviceKind::file : DeviceKind::other;
}

bool PosixPlatform::is_terminal(Handle h) { return h >= 0 && isatty(fd_of(h)) == 1; }

bool PosixPlatform::exists(std::string_view name) {
    CName n(name);
    struct stat st;
    return n.ok() && stat(n.c_str(), &st) == 0;
}

LookUpResult PosixPlatform::look_up(std::string_view name) {
    LookUpResult r;
    CName n(name);
    struct stat st;
    if (!n.ok()) {
        r.error = SysError::name_too_long;
    } else if (stat(n.c_str(), &st) != 0) {
        r.error = sys_error_from_errno(errno);
    } else {
        r.found = true;
        // As a read-only attribute: the same whoever runs the program.
        r.read_only = (st.st_mode & 0222) == 0;
        r.directory = S_ISDIR(st.st_mode);
        r.device = S_ISCHR(st.st_mode);
        r.fifo = !S_ISREG(st.st_mode) && !r.directory && !r.device;
    }
    return r;
}

FullPathResult PosixPlatform::full_path(std::string_view name, std::span<char> buffer) {
    std::string full;
    if (name.empty() || name[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return {0, sys_error_from_errno(errno)};
        append_normalised(full, cwd);
    }
    append_normalised(full, name);
    if (full.empty()) full.push_back('/');
    if (full.size() + 1 > buffer.size()) return {0, SysError::name_too_long};
    std::memcpy(buffer.data(), full.data(), full.size());
    buffer[full.size()] = '\0';
    return {full.size(), SysError::none};
}

OpenResult PosixPlatform::open(std::string_view name, OpenMode mode) {
    CName n(name);
    if (!n.ok()) return {no_handle, SysError::name_too_long, false};
    const bool waits = mode == OpenMode::write_only;
    int flags = mode == OpenMode::read_only ? O_RDONLY : waits ? O_WRONLY : O_RDWR;
    if (mode == OpenMode::read_write_always) flags |= O_CREAT;
    // A FIFO's open waits for a reader, as long as no interrupt comes.
    if (waits && interrupt_noted() && interrupt_pending()) return {no_handle, SysError::none, true};
    int fd = retry([&] { return ::open(n.c_str(), flags, 0666); }, waits ? this : nullptr);
    if (fd < 0) {
        if (waits && errno == EINTR) return {no_handle, SysError::none, true};
        return {no_handle, sys_error_from_errno(errno), false};
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        // A directory is not a file to read or write, as elsewhere.
        ::close(fd);
        return {no_handle, SysError::permission_denied, false};
    }
    if (mode != OpenMode::read_only) {
        // Others may read the file meanwhile, none may write it.
        bool regular = S_ISREG(st.st_mode);
        if (regular && retry([&] { return flock(fd, LOCK_EX | LOCK_NB); }) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            return {no_handle, SysError::permission_denied, false};
        }
    }
    return {static_cast<Handle>(fd), SysError::none, false};
}

IoResult PosixPlatform::read(Handle h, void* data, std::size_t size) {
    if (h < 0) return {0, SysError::invalid_handle, false};
    auto* bytes = static_cast<char*>(data);
    if (h == pending_line_feed_ && size > 0) {
        pending_line_feed_ = no_handle;
        bytes[0] = '\n';
        return {1, SysError::none, false};
    }
    int fd = fd_of(h);
    ssize_t n = retry([&] { return ::read(fd, data, size); }, this);
    if (n < 0) {
        if (errno == EINTR) return {0, SysError::none, true};
        return {0, sys_error_from_errno(errno), false};
    }
    auto count = static_cast<std::size_t>(n);
    // A terminal ends its line in LF alone; it is handed over ending in CR LF,
    // as a console gives it. When the CR takes the last byte asked for, the
    // LF comes as the next read, again as a console gives it.
    if (count > 0 && bytes[count - 1] == '\n' && (count == 1 || bytes[count - 2] != '\r') && isatty(fd)) {
        bytes[count - 1] = '\r';
        if (count < size)
            bytes[count++] = '\n';
        else
            pending_line_feed_ = h;
    }
    return {count, SysError::none, false};
}

IoResult PosixPlatform::write(Handle h, const void* data, std::size_t size) {
    if (h < 0) return {0, SysError::invalid_handle, false};
    const auto* bytes = static_cast<const char*>(data);
    const int fd = fd_of(h);
    std::size_t done = 0;
    while (done < size) {
        std::size_t ask = size - done;
        if (no_waiting_ || interrupt_noted()) {
            // The run is to end: only what the handle takes at once. A pipe
            // that polls writable takes PIPE_BUF bytes without waiting.
            pollfd ready{fd, POLLOUT, 0};
            if (retry([&] { return poll(&ready, 1, 0); }) == 0) {
                if (!no_waiting_ && interrupt_pending()) {
                    no_waiting_ = true;
                    return {done, SysError::none, true};
                }
                return {done, SysError::unavailable, false};
            }
            ask = std::min<std::size_t>(ask, PIPE_BUF);
        }
        ssize_t n = ::write(fd, bytes + done, ask);
        if (n < 0 && errno == EINTR) {
            // Cut short while waiting: by the interrupt the run ends, by
            // anything else it goes on.
            if (interrupt_pending()) {
                no_waiting_ = true;
                return {done, SysError::none, true};
            }
            continue;
        }
        // A full disk or a file-size limit first writes short, then fails:
        // the failure is told, with what did get written.
        if (n < 0) return {done, sys_error_from_errno(errno), false};
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return {done, SysError::none, false};
}

SysError PosixPlatform::truncate(Handle h, std::uint64_t position) {
    if (h < 0) return SysError::invalid_handle;
    auto at = static_cast<off_t>(position);
    if (retry([&] { return ftruncate(fd_of(h), at); }) != 0 || lseek(fd_of(h), at, SEEK_SET) < 0) return sys_error_from_errno(errno);
    return SysError::none;
}

bool PosixPlatform::file_position(Handle h, std::uint64_t& position) {
    if (h < 0) return false;
    const int fd = fd_of(h);
    off_t at = lseek(fd, 0, SEEK_CUR);
    // Opened for appending (>>), it writes at the end whatever its offset says.
    const int flags = fcntl(fd, F_GETFL);
    struct stat st {};
    if (flags >= 0 && (flags & O_APPEND) != 0 && fstat(fd, &st) == 0) at = st.st_size;
    if (at < 0) return false;
    position = static_cast<std::uint64_t>(at);
    return true;
}

SysError PosixPlatform::close(Handle h) {
    if (h < 0) return SysError::invalid_handle;
    // Not retried: the descriptor is gone even when close reports EINTR.
    if (::close(fd_of(h)) != 0 && errno != EINTR) return sys_error_from_errno(errno);
    return SysError::none;
}

std::span<const std::string> PosixPlatform::environment() { return environment_; }

Platform& system_platform() {
    static PosixPlatform p;
    return p;
}

}  // namespace talpo::platform
