#include "textio/terminal_line.h"

#include <string>

#include "textio/runtime.h"

namespace talpo {

TerminalLine::TerminalLine(Runtime& rt) {
    platform::Platform& p = rt.platform();
    const platform::Handle h = p.standard_handle(platform::StandardStream::error);
    if (h == platform::no_handle || !p.is_terminal(h)) return;
    platform_ = &p;
    handle_ = h;
}

// From the line's first column; blanks cover the rest of a longer line.
void TerminalLine::show(std::string_view text) {
    if (platform_ == nullptr) return;
    std::string out = "\r";
    out += text;
    if (text.size() < width_) {
        out.append(width_ - text.size(), ' ');
        if (text.empty()) out += '\r';
    }
    const platform::IoResult r = platform_->write(handle_, out.data(), out.size());
    // A terminal that cannot take it gets nothing more, erasing included.
    if (r.error != platform::SysError::none || r.count != out.size()) {
        platform_ = nullptr;
        width_ = 0;
        return;
    }
    width_ = text.size();
}

}  // namespace talpo
