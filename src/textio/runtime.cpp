/*
 * Ties the standard streams and the scratch connection to buffers inside the runtime object, and
 * looks up open connections and environment values.
 */
#include "textio/runtime.h"

namespace talpo {

Runtime::Runtime(platform::Platform& p) : platform_(&p) {
    for (std::size_t i = 0; i < standard.size(); ++i) {
        standard[i].buffer = standard_buffers_[i];
        standard[i].record_ends = standard_record_ends_[i];
        standard[i].can_read = i == 0;
        standard[i].can_write = i != 0;
    }
    // The buffer has 65 characters; the span covers 64 and leaves out the spare one.
    scratch_.record = std::span<char>(scratch_buffer_.data(), scratch_record_length);
}

Connection* Runtime::find(std::int32_t channel) {
    for (Connection& c : connections)
        if (c.channel == channel && !c.closed) return &c;
    return nullptr;
}

std::optional<std::string_view> Runtime::environment(std::string_view name) {
    return platform::environment_value(*platform_, name);
}

}  // namespace talpo
