// A line on standard error that tells how far a long table run has come:
// records written, percent, records a second and time left.
//
// Shown only when standard error is a terminal, and then once the run looks
// like taking more than about two seconds (from the start with
// TALPO_PROGRESS=1; never with TALPO_PROGRESS=0). Redrawn a few times a
// second, and erased when the run ends however it ends, so that a report never
// lands on it. It knows nothing of the run but the counts it is handed, and
// writes to nothing but the text layer's terminal line on standard error.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "textio/terminal_line.h"

namespace talpo {

class Runtime;

class Progress {
public:
    using Clock = std::chrono::steady_clock::time_point (*)();
    // The run calls every this many records: a look at the clock is then
    // nothing beside the records' own work.
    static constexpr std::uint64_t stride = 4096;

    explicit Progress(Runtime& rt, Clock clock = &std::chrono::steady_clock::now);
    ~Progress();  // erases the line
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // written of total records are in the file.
    void operator()(std::uint64_t written, std::uint64_t total);

    // The text of the line, after seconds of writing.
    static std::string line(std::uint64_t written, std::uint64_t total, double seconds);

private:
    TerminalLine terminal_;  // none when turned off
    Clock clock_;
    std::chrono::steady_clock::time_point start_, drawn_;
    bool from_start_ = false;
};

}  // namespace talpo
