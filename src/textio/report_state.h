// Where reports and stop messages go: standard output (standard error when
// the table itself goes to standard output), until a first write there finds
// no valid handle; from then on a message box, for the rest of the run. One
// that reaches neither goes to standard error as well, and the run then ends
// with status 1: a failure is never reported as success.
#pragma once

#include <array>
#include <cstddef>

#include "platform/platform.h"

namespace talpo {

struct ReportState {
    enum class Mode : unsigned char { console, message_box };
    Mode mode = Mode::console;
    platform::StandardStream stream = platform::StandardStream::output;
    // The exit status of a run that made a report: 0 for the dialogue, whose
    // callers have always had 0; 1 for a run whose caller gave its answers.
    int status = 0;
    bool made = false;                 // a report or stop was written, or tried
    bool written_before = false;       // a report or stop reached standard output
    bool lost = false;                 // one reached neither standard output nor a box
    std::array<char, 1023> buffer{};   // message-box text, CR characters left out
    std::size_t length = 0;
};

}  // namespace talpo
