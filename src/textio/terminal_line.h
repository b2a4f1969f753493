// One line of text redrawn in place on standard error, for a run to show how
// far it has come. It exists only where standard error is a terminal: a
// file or a pipe there never receives it. It goes straight to the terminal,
// beside the standard stream's records, and is erased before anything else
// is written there.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/platform.h"

namespace talpo {

class Runtime;

class TerminalLine {
public:
    TerminalLine() = default;  // none: nothing is shown
    explicit TerminalLine(Runtime& rt);

    // Standard error is a terminal that has taken every line so far.
    bool available() const { return platform_ != nullptr; }
    // Something is on the screen.
    bool shown() const { return width_ > 0; }
    // Over what is on the screen; an empty text erases it.
    void show(std::string_view text);

private:
    platform::Platform* platform_ = nullptr;  // none: nothing is shown
    platform::Handle handle_ = platform::no_handle;
    std::size_t width_ = 0;  // characters of the line now on the screen
};

}  // namespace talpo
