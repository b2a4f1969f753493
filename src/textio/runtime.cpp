#include "textio/runtime.h"

#include "textio/names.h"

namespace talpo {

std::string_view FileStream::status_text() const {
    switch (status) {
        case StreamStatus::ok: return {};
        case StreamStatus::disk_full: return "disk full";
        case StreamStatus::invalid_record: return "invalid record";
        case StreamStatus::out_of_memory: return "out of memory";
        case StreamStatus::bad_operation: return "bad operation";
        case StreamStatus::end_of_file: return "end of file";
        case StreamStatus::record_truncated: return "record truncated";
        case StreamStatus::system_error: return platform::sys_error_text(error);
        case StreamStatus::interrupted: return "interrupted";
    }
    return {};
}

Runtime::Runtime(platform::Platform& p) : platform_(&p) {
    for (std::size_t i = 0; i < standard.size(); ++i) {
        standard[i].buffer = standard_buffers_[i];
        standard[i].record_ends = standard_record_ends_[i];
        standard[i].can_read = i == 0;
        standard[i].can_write = i != 0;
    }
    scratch_.record = std::span<char>(scratch_buffer_.data(), scratch_record_length);
}

Connection* Runtime::find(std::int32_t channel) {
    for (Connection& c : connections)
        if (c.channel == channel && !c.closed) return &c;
    return nullptr;
}

std::optional<std::string_view> Runtime::environment(std::string_view name) {
    for (std::string_view entry : platform_->environment()) {
        // Windows' entries for the current directory of each drive begin with
        // '=': the name is what stands before the first '=' after that.
        const std::size_t equals = entry.find('=', 1);
        if (equals != std::string_view::npos && same_letters(entry.substr(0, equals), name))
            return entry.substr(equals + 1);
    }
    return std::nullopt;
}

}  // namespace talpo
