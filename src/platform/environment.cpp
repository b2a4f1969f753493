#include "platform/platform.h"

namespace talpo::platform {

namespace {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<std::string_view> environment_value(Platform& p, std::string_view name) {
    for (const std::string_view entry : p.environment()) {
        // Windows' entries for the current directory of each drive begin with
        // '=': the name is what stands before the first '=' after that.
        const std::size_t equals = entry.find('=', 1);
        if (equals != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < equals && same; ++i) same = ascii_lower(entry[i]) == ascii_lower(name[i]);
        if (same) return entry.substr(equals + 1);
    }
    return std::nullopt;
}

}  // namespace talpo::platform
