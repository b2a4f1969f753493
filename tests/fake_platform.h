// A platform for tests: an in-memory file system, scripted standard streams
// and environment, a record of every call, and faults injected on chosen
// calls (fail the k-th call of an operation, once or from then on; write
// short; cut a read short by the console interrupt).
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "conditions/conditions.h"

namespace talpo::fake {

using platform::DeviceKind;
using platform::Handle;
using platform::SysError;

class FakePlatform : public platform::Platform {
public:
    enum class Op : int {
        standard_handle, set_binary, device_kind, is_terminal, exists, look_up, full_path, open,
        read, write, truncate, close, environment,
        set_floating_point_environment, arm_interrupt, interrupt_pending,
        show_message_box, arm_fault_handler, count
    };

    struct Call {
        Op op;
        Handle handle = platform::no_handle;
        std::string text;  // the name, the bytes written, the message
        std::size_t size = 0;
    };

    struct File {
        std::string bytes;
        bool read_only = false;
        bool directory = false;
        bool device = false;           // a character device: writes vanish, reads give nothing
        bool locked_elsewhere = false; // held by another program that allows no writers
        bool pipe = false;             // a FIFO: written through, never cut
    };

    // What one read of a standard stream hands over.
    struct Chunk {
        std::string bytes;
        SysError error = SysError::none;
        bool interrupted = false;
    };

    struct Fault {
        Op op;
        int nth;                // 1 for the first call of op
        bool from_then_on = false;
        SysError error = SysError::io_error;
        std::optional<std::size_t> short_count;  // a write that moves only this many bytes, then fails with error
        Handle handle = platform::no_handle;     // only the calls on this handle, if given
        // An open or a write that waits and is cut short by the console
        // interrupt (a write after short_count bytes, if given).
        bool interrupted = false;

        static Fault fail(Op op, int nth, SysError e, bool from_then_on = false) {
            return Fault{op, nth, from_then_on, e, std::nullopt, platform::no_handle, false};
        }
        static Fault short_write(int nth, std::size_t count, SysError then = SysError::none) {
            return Fault{Op::write, nth, false, then, count, platform::no_handle, false};
        }
        static Fault interrupt(Op op, int nth, std::size_t count = 0) {
            return Fault{op, nth, false, SysError::none, count, platform::no_handle, true};
        }
    };

    // --- the scripted world ---
    std::string cwd = "/cwd";
    std::map<std::string, File> files;          // by full path
    std::vector<std::string> env;               // "NAME=value", as the system gives it
    std::array<DeviceKind, 3> standard_kind{DeviceKind::character, DeviceKind::character,
                                            DeviceKind::character};
    std::array<bool, 3> standard_invalid{false, false, false};
    std::array<bool, 3> standard_terminal{false, false, false};  // a character device that is a terminal
    std::deque<Chunk> input;                    // standard input, one chunk per read at most
    std::string output, error_output;           // standard output and error
    bool interrupt = false;
    bool interrupt_at_io = false;  // the console interrupt comes during the next read or write
    int interrupt_at_write = 0;    // the console interrupt comes during this write (1 for the first)
    std::vector<std::string> message_boxes;
    platform::FaultHandler fault_handler = nullptr;
    std::vector<Fault> faults;
    std::vector<Call> calls;

    void set_input(std::string bytes) { input.push_back(Chunk{std::move(bytes)}); }
    File& file(const std::string& name) { return files[absolute(name)]; }
    bool has_file(const std::string& name) const { return files.count(absolute(name)) != 0; }
    std::size_t count(Op op, Handle h = platform::no_handle) const {
        return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [&](const Call& c) {
            return c.op == op && (h == platform::no_handle || c.handle == h);
        }));
    }
    std::vector<std::string> writes(Handle h) const {
        std::vector<std::string> w;
        for (const Call& c : calls)
            if (c.op == Op::write && c.handle == h) w.push_back(c.text);
        return w;
    }
    // The handle that the last successful open of name returned.
    Handle handle_of(const std::string& name) const {
        Handle h = platform::no_handle;
        for (const auto& [handle, o] : open_)
            if (o.name == absolute(name)) h = handle;
        return h;
    }
    bool is_open(Handle h) const { return open_.count(h) != 0; }
    // How many calls of op there were, faulted or not.
    std::size_t calls_of(Op op) const { return static_cast<std::size_t>(counts_[static_cast<int>(op)]); }

    std::string absolute(std::string_view name) const {
        std::string joined = !name.empty() && name[0] == '/' ? std::string(name) : cwd + "/" + std::string(name);
        std::vector<std::string> parts;
        std::size_t i = 0;
        while (i < joined.size()) {
            std::size_t j = joined.find('/', i);
            if (j == std::string::npos) j = joined.size();
            std::string part = joined.substr(i, j - i);
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            i = j + 1;
        }
        std::string out;
        for (const std::string& p : parts) out += "/" + p;
        return out.empty() ? "/" : out;
    }

    // --- Platform ---
    Handle standard_handle(platform::StandardStream s) override {
        auto i = static_cast<std::size_t>(s);
        if (fault(Op::standard_handle)) return platform::no_handle;
        return standard_invalid[i] ? platform::no_handle : static_cast<Handle>(i);
    }
    void set_binary(Handle h) override { fault(Op::set_binary, h); }
    DeviceKind device_kind(Handle h) override {
        if (fault(Op::device_kind, h)) return DeviceKind::unknown;
        if (h >= 0 && h < 3) return standard_kind[static_cast<std::size_t>(h)];
        auto it = open_.find(h);
        if (it == open_.end()) return DeviceKind::unknown;
        const File& f = files[it->second.name];
        return f.device ? DeviceKind::character : f.pipe ? DeviceKind::other : DeviceKind::file;
    }
    bool is_terminal(Handle h) override {
        if (fault(Op::is_terminal, h)) return false;
        return h >= 0 && h < 3 && standard_terminal[static_cast<std::size_t>(h)];
    }
    bool exists(std::string_view name) override {
        if (fault(Op::exists, platform::no_handle, name)) return false;
        return files.count(absolute(name)) != 0;
    }
    platform::LookUpResult look_up(std::string_view name) override {
        platform::LookUpResult r;
        if (auto e = fault(Op::look_up, platform::no_handle, name)) {
            r.error = *e;
            return r;
        }
        auto it = files.find(absolute(name));
        if (it == files.end()) {
            r.error = SysError::not_found;
            return r;
        }
        r.found = true;
        r.read_only = it->second.read_only;
        r.directory = it->second.directory;
        r.device = it->second.device;
        r.fifo = it->second.pipe;
        return r;
    }
    platform::FullPathResult full_path(std::string_view name, std::span<char> buffer) override {
        if (auto e = fault(Op::full_path, platform::no_handle, name)) return {0, *e};
        std::string full = absolute(name);
        if (full.size() + 1 > buffer.size()) return {0, SysError::name_too_long};
        std::memcpy(buffer.data(), full.data(), full.size());
        buffer[full.size()] = '\0';
        return {full.size(), SysError::none};
    }
    platform::OpenResult open(std::string_view name, platform::OpenMode mode) override {
        const Fault* fault_here = find_fault(Op::open);
        record(Op::open, platform::no_handle, std::string(name));
        if (fault_here) return {platform::no_handle, fault_here->error, fault_here->interrupted};
        std::string full = absolute(name);
        auto it = files.find(full);
        if (it == files.end()) {
            if (mode != platform::OpenMode::read_write_always) return {platform::no_handle, SysError::not_found};
            it = files.emplace(full, File{}).first;
        }
        File& f = it->second;
        bool writing = mode != platform::OpenMode::read_only;
        if (f.directory) return {platform::no_handle, SysError::permission_denied};
        if (writing && (f.read_only || f.locked_elsewhere)) return {platform::no_handle, SysError::permission_denied};
        if (writing)
            for (const auto& [h, o] : open_)
                if (o.name == full && o.writing) return {platform::no_handle, SysError::permission_denied};
        Handle h = next_handle_++;
        open_[h] = OpenFile{full, 0, writing};
        return {h, SysError::none};
    }
    platform::IoResult read(Handle h, void* data, std::size_t size) override {
        if (std::exchange(interrupt_at_io, false)) interrupt = true;
        if (auto e = fault(Op::read, h, {}, size)) return {0, *e, false};
        if (h == 0) {
            if (input.empty()) return {};
            Chunk& c = input.front();
            if (c.error != SysError::none || c.interrupted) {
                platform::IoResult r{0, c.error, c.interrupted};
                input.pop_front();
                return r;
            }
            std::size_t n = std::min(size, c.bytes.size());
            std::memcpy(data, c.bytes.data(), n);
            c.bytes.erase(0, n);
            if (c.bytes.empty()) input.pop_front();
            return {n, SysError::none, false};
        }
        auto it = open_.find(h);
        if (it == open_.end()) return {0, SysError::invalid_handle, false};
        File& f = files[it->second.name];
        if (f.device || f.pipe) return {};
        std::size_t pos = static_cast<std::size_t>(it->second.position);
        std::size_t n = pos < f.bytes.size() ? std::min(size, f.bytes.size() - pos) : 0;
        std::memcpy(data, f.bytes.data() + pos, n);
        it->second.position += n;
        return {n, SysError::none, false};
    }
    // Records the bytes the write accepted: all of them, the short count of a
    // short write, or none for a failed one.
    platform::IoResult write(Handle h, const void* data, std::size_t size) override {
        if (std::exchange(interrupt_at_io, false)) interrupt = true;
        if (interrupt_at_write != 0 && counts_[static_cast<int>(Op::write)] + 1 == interrupt_at_write) interrupt = true;
        const Fault* f = find_fault(Op::write, h);
        std::size_t n = size;
        SysError error = SysError::none;
        const bool cut = f && f->interrupted;
        if (f) {
            n = f->short_count ? std::min(size, *f->short_count) : 0;
            error = f->error;
        }
        std::string bytes(static_cast<const char*>(data), n);
        record(Op::write, h, bytes, size);
        if (h == 1 || h == 2) {
            if (standard_invalid[static_cast<std::size_t>(h)]) return {0, SysError::invalid_handle, false};
            (h == 1 ? output : error_output) += bytes;
            return {n, error, cut};
        }
        auto it = open_.find(h);
        if (it == open_.end() || !it->second.writing) return {0, SysError::invalid_handle, false};
        File& file = files[it->second.name];
        if (!file.device) {
            std::size_t pos = static_cast<std::size_t>(it->second.position);
            if (file.bytes.size() < pos) file.bytes.resize(pos, '\0');
            file.bytes.replace(pos, std::min(n, file.bytes.size() - pos), bytes);
        }
        it->second.position += n;
        return {n, error, cut};
    }
    SysError truncate(Handle h, std::uint64_t position) override {
        if (auto e = fault(Op::truncate, h, {}, static_cast<std::size_t>(position))) return *e;
        auto it = open_.find(h);
        if (it == open_.end()) return SysError::invalid_handle;
        File& f = files[it->second.name];
        if (f.pipe || f.device) return SysError::unknown;  // as ftruncate on them fails
        f.bytes.resize(static_cast<std::size_t>(position), '\0');
        it->second.position = position;
        return SysError::none;
    }
    SysError close(Handle h) override {
        if (auto e = fault(Op::close, h)) return *e;
        return open_.erase(h) ? SysError::none : SysError::invalid_handle;
    }
    // A failed call finds no environment at all.
    std::span<const std::string> environment() override {
        if (fault(Op::environment)) return {};
        return env;
    }
    void set_floating_point_environment() override { fault(Op::set_floating_point_environment); }
    void arm_interrupt() override { fault(Op::arm_interrupt); }
    // A failed look is an interrupt: the user pressing Ctrl+C right then.
    bool interrupt_pending() override {
        if (fault(Op::interrupt_pending)) return true;
        return std::exchange(interrupt, false);
    }
    bool show_message_box(std::string_view text) override {
        if (fault(Op::show_message_box, platform::no_handle, text)) return false;
        message_boxes.emplace_back(text);
        return true;
    }
    // Not a call that fails or is recorded: the thread count of a run.
    unsigned processor_count() override { return processors; }
    unsigned processors = 1;

    void arm_fault_handler(platform::FaultHandler handler) override {
        fault(Op::arm_fault_handler);
        fault_handler = handler;
    }

    // How many calls a fault hit.
    int fired = 0;

private:
    struct OpenFile {
        std::string name;
        std::uint64_t position = 0;
        bool writing = false;
    };

    void record(Op op, Handle h = platform::no_handle, std::string text = {}, std::size_t size = 0) {
        calls.push_back(Call{op, h, std::move(text), size});
    }
    // Counts this call of op and returns the fault that hits it, if any.
    const Fault* find_fault(Op op, Handle h = platform::no_handle) {
        int n = ++counts_[static_cast<int>(op)];
        for (const Fault& f : faults)
            if (f.op == op && (n == f.nth || (f.from_then_on && n > f.nth)) &&
                (f.handle == platform::no_handle || f.handle == h)) {
                ++fired;
                return &f;
            }
        return nullptr;
    }
    std::optional<SysError> fault(Op op, Handle h = platform::no_handle, std::string_view text = {},
                                  std::size_t size = 0) {
        const Fault* f = find_fault(op, h);
        // The interrupt is looked at after every operation: counted, not recorded.
        if (op != Op::interrupt_pending) record(op, h, std::string(text), size);
        if (f) return f->error;
        return std::nullopt;
    }

    std::map<Handle, OpenFile> open_;
    Handle next_handle_ = 10;
    int counts_[static_cast<int>(Op::count)] = {};
};

// What f ends with: "ok", or the condition code and its argument ("IO-09 end of file").
template <typename F>
std::string outcome(F&& f) {
    try {
        f();
        return "ok";
    } catch (const EarlyEnd& e) {
        if (e.kind() == EarlyEnd::Kind::stop) return "stop " + e.text();
        std::string s(condition_code(e.code()).view());
        if (!e.text().empty()) s += " " + e.text();
        return s;
    }
}

}  // namespace talpo::fake
