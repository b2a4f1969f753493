/*
 * Decides when a run's counts are worth a line on the terminal, and words that line. The
 * constructor fixes the start time and reads the setting; each call after that returns early or
 * draws, and the destructor erases a line still showing. What terminal_.shown() answers parts the
 * first drawing from the redraws, which pass different tests.
 */
#include "table/progress.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "textio/runtime.h"

namespace talpo {

namespace {

using Seconds = std::chrono::duration<double>;

// A run shorter than this is over before a line would help.
constexpr double worth_showing = 2.0;
// Long enough for a rate to mean something.
constexpr Seconds first_look{0.5};
constexpr Seconds redraw_every{0.25};

// Whole seconds, rounded up, as "7 s", "3 min 05 s" or "2 h 09 min".
std::string duration_text(double seconds) {
    // Clamped before the conversion: an invalid conversion would trap.
    const auto s = static_cast<std::uint64_t>(std::ceil(std::min(seconds, 1e9)));
    std::string text;
    const auto two = [&text](std::uint64_t n) {  // n < 60
        text += static_cast<char>('0' + n / 10);
        text += static_cast<char>('0' + n % 10);
    };
    if (s < 60) return text.append(std::to_string(s)).append(" s");
    if (s < 3600) {
        text.append(std::to_string(s / 60)).append(" min ");
        two(s % 60);
        return text.append(" s");
    }
    text.append(std::to_string(s / 3600)).append(" h ");
    // Minutes are cut, not rounded: 7745 s gives 7745 / 60 = 129 and 129 % 60 = 9, so the text is
    // "2 h 09 min".
    two(s / 60 % 60);
    return text.append(" min");
}

}  // namespace

Progress::Progress(Runtime& rt, Clock clock) : clock_(clock), start_(clock()), drawn_(start_) {
    const std::optional<std::string_view> setting = rt.environment("TALPO_PROGRESS");
    if (setting == "0") return;
    from_start_ = setting == "1";
    terminal_ = TerminalLine(rt);
}

Progress::~Progress() {
    if (terminal_.shown()) terminal_.show({});
}

void Progress::operator()(std::uint64_t written, std::uint64_t total) {
    if (!terminal_.available() || written == 0) return;
    const auto now = clock_();
    const double seconds = Seconds(now - start_).count();
    if (!terminal_.shown() && !from_start_) {
        if (now - start_ < first_look) return;
        // The whole run's time, projected from the pace so far: 4096 of 40960 records after 0.5 s
        // make 5 s, over the limit, so the line appears. A zero count has left above, so the
        // divisor is at least 1.
        if (seconds * static_cast<double>(total) / static_cast<double>(written) <= worth_showing) return;
    } else if (terminal_.shown() && now - drawn_ < redraw_every) {
        return;
    }
    drawn_ = now;
    terminal_.show(line(written, total, seconds));
}

std::string Progress::line(std::uint64_t written, std::uint64_t total, double seconds) {
    std::string s = "talpo: ";
    s.append(std::to_string(written)).append("/").append(std::to_string(total)).append(" records, ");
    s.append(std::to_string(total > 0 ? written * 100 / total : 100)).append("%");
    if (seconds > 0 && written > 0) {
        const double rate = static_cast<double>(written) / seconds;
        s.append(", ").append(std::to_string(static_cast<std::uint64_t>(std::min(rate, 1e15)))).append("/s, ");
        // The smaller count is taken off, since the unsigned difference would wrap to a huge
        // number if written passed total.
        s.append(duration_text(static_cast<double>(total - std::min(written, total)) / rate)).append(" left");
    }
    return s;
}

}  // namespace talpo
