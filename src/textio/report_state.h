// Where reports and stop messages go: standard output, until a first write to
// it finds no valid handle; from then on a message box, for the rest of the run.
// One that reaches neither goes to standard error as well, and the run then
// ends with status 1: a failure is never reported as success.
#pragma once

#include <array>
#include <cstddef>

namespace talpo {

struct ReportState {
    enum class Mode : unsigned char { console, message_box };
    Mode mode = Mode::console;
    bool written_before = false;       // a report or stop reached standard output
    bool lost = false;                 // one reached neither standard output nor a box
    std::array<char, 1023> buffer{};   // message-box text, CR characters left out
    std::size_t length = 0;
};

}  // namespace talpo
