#include "textio/runtime.h"

namespace talpo {

namespace {

template <typename E, std::size_t N>
std::string_view word(E v, const std::string_view (&words)[N]) {
    auto i = static_cast<std::size_t>(v);
    return i >= 1 && i <= N ? words[i - 1] : std::string_view{};
}

}  // namespace

std::string_view value_word(StatusValue v) {
    static constexpr std::string_view w[] = {"unknown", "old", "new", "scratch"};
    return word(v, w);
}
std::string_view value_word(Access v) {
    static constexpr std::string_view w[] = {"sequential", "direct", "append"};
    return word(v, w);
}
std::string_view value_word(Form v) {
    static constexpr std::string_view w[] = {"formatted", "unformatted"};
    return word(v, w);
}
std::string_view value_word(Blank v) {
    static constexpr std::string_view w[] = {"null", "zero"};
    return word(v, w);
}
std::string_view value_word(RecordType v) {
    static constexpr std::string_view w[] = {"fixed", "variable", "text"};
    return word(v, w);
}
std::string_view value_word(CarriageControl v) {
    static constexpr std::string_view w[] = {"yes", "no"};
    return word(v, w);
}
std::string_view value_word(Action v) {
    static constexpr std::string_view w[] = {"read", "write", "readwrite"};
    return word(v, w);
}
std::string_view value_word(Share v) {
    static constexpr std::string_view w[] = {"compat", "denyrw", "denywr", "denyrd", "denynone"};
    return word(v, w);
}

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
    }
    return {};
}

Runtime::Runtime(platform::Platform& p) : platform_(&p) {
    for (std::size_t i = 0; i < standard.size(); ++i) {
        standard[i].buffer = standard_buffers_[i];
        standard[i].can_read = i == 0;
        standard[i].can_write = i != 0;
    }
    scratch_.record = std::span<char>(scratch_buffer_.data(), scratch_record_length);
}

Connection* Runtime::find(std::int32_t channel) {
    for (Connection& c : connections)
        if (c.channel == channel) return &c;
    return nullptr;
}

}  // namespace talpo
