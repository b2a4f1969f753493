#include "textio/runtime.h"

#include "textio/names.h"

namespace talpo {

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
