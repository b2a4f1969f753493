#include "textio/termination.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>

#include "platform/platform.h"
#include "textio/channels.h"
#include "textio/exception_report.h"
#include "textio/runtime.h"

namespace talpo {

namespace {

using platform::IoResult;
using platform::Platform;
using platform::StandardStream;
using platform::SysError;

// The whole of text on handle h; the first failure ends it.
SysError write_all(Platform& p, platform::Handle h, std::string_view text) {
    if (h == platform::no_handle) return SysError::invalid_handle;
    int idle = 0;
    while (!text.empty()) {
        IoResult r = p.write(h, text.data(), text.size());
        if (r.error != SysError::none) return r.error;
        if (r.count == 0) {
            // Only an interrupted call moves nothing without an error; do not spin on it.
            if (++idle > 8) return SysError::io_error;
            continue;
        }
        text.remove_prefix(r.count);
    }
    return SysError::none;
}

// A report that reached neither standard output nor a box.
void lose(Runtime& rt, std::string_view text) {
    Platform& p = rt.platform();
    write_all(p, p.standard_handle(StandardStream::error), text);
    rt.report.lost = true;
}

// One report or stop message, given in pieces. To standard output while it can
// be written; a first write that finds no valid handle there switches the run
// to message boxes, which take the pieces without their CR characters, each
// piece whole or not at all.
void emit(Runtime& rt, std::initializer_list<std::string_view> pieces) {
    ReportState& st = rt.report;
    Platform& p = rt.platform();
    if (st.mode == ReportState::Mode::console) {
        // Put together without the heap where it fits: after a fault the heap
        // may be in the middle of a change.
        char fixed[1024];
        std::string long_line;
        std::size_t size = 0;
        for (std::string_view piece : pieces) size += piece.size();
        std::string_view line;
        if (size <= sizeof fixed) {
            std::size_t at = 0;
            for (std::string_view piece : pieces) {
                if (piece.empty()) continue;
                std::memcpy(fixed + at, piece.data(), piece.size());
                at += piece.size();
            }
            line = std::string_view(fixed, size);
        } else {
            for (std::string_view piece : pieces) long_line += piece;
            line = long_line;
        }
        SysError e = write_all(p, p.standard_handle(st.stream), line);
        if (e == SysError::none) {
            st.written_before = true;
            return;
        }
        // A handle that is there but fails, or fails after an earlier report
        // got through, has lost the report.
        if (e != SysError::invalid_handle || st.written_before) return lose(rt, line);
        st.mode = ReportState::Mode::message_box;
    }
    for (std::string_view piece : pieces) {
        std::size_t kept = 0;
        for (char c : piece) kept += c != '\r';
        if (st.length + kept > st.buffer.size()) continue;
        for (char c : piece)
            if (c != '\r') st.buffer[st.length++] = c;
    }
    const std::string_view text(st.buffer.data(), st.length);
    if (!p.show_message_box(text)) lose(rt, text);
    st.length = 0;
}

void write_condition(Runtime& rt, Condition c, std::string_view argument) {
    rt.report.made = true;
    flush_console_output(rt);
    std::string_view text = condition_text(c);
    std::string_view before = text, after;
    if (std::size_t place = text.find("%s"); place != std::string_view::npos) {
        before = text.substr(0, place);
        after = text.substr(place + 2);
    } else {
        argument = {};
    }
    ConditionCode code = condition_code(c);
    emit(rt, {"*ERR* ", code.view(), " ", before, argument, after, "\r\n"});
}

void write_stop(Runtime& rt, std::string_view text) {
    rt.report.made = true;
    flush_console_output(rt);
    emit(rt, {text, "\r\n"});
}

void write_early_end(Runtime& rt, const EarlyEnd& e) {
    if (e.kind() == EarlyEnd::Kind::stop)
        write_stop(rt, e.text());
    else
        write_condition(rt, e.code(), e.text());
}

// A report that a failure while closing makes.
void report_close_failure(Runtime& rt, Condition c, std::string_view status_text) {
    write_condition(rt, c, status_text);
}

// --- faults ---
//
// A fault that has a report ends the run right in the fault handler, on the
// handler's own stack: the report line, the channels closed, and the exit
// status handed to the platform, which ends the process with it. The code
// that faulted may have been anywhere, the allocator included, so that way
// allocates, frees and unwinds nothing, and no faulted frame is ever resumed.
//
// The run whose faults are reported: set while its body runs. The handler
// finds it here, as a signal handler can find nothing else.
std::atomic<Runtime*> faulting_run{nullptr};
static_assert(std::atomic<Runtime*>::is_always_lock_free);
Platform* fault_platform = nullptr;
char exception_text[exception_report_capacity];

platform::FaultVerdict on_fault(const platform::FaultRecord& f) {
    const FaultDecision d = decide_fault(f);
    if (d.outcome == FaultOutcome::go_on) return {true, 0};
    // A fault during the report itself finds no run and gets the exception report.
    Runtime* rt = d.outcome == FaultOutcome::report ? faulting_run.exchange(nullptr) : nullptr;
    if (rt != nullptr) return {false, report_condition(*rt, d.condition)};
    std::size_t n = format_exception_report(f, reinterpret_cast<std::uintptr_t>(&on_fault), exception_text);
    if (fault_platform != nullptr)
        write_all(*fault_platform, fault_platform->standard_handle(StandardStream::error),
                  std::string_view(exception_text, n));
    return {false, -1};
}

}  // namespace

int report_condition(Runtime& rt, Condition c, std::string_view argument) {
    write_condition(rt, c, argument);
    return end_run(rt, 0);
}

int stop_with_message(Runtime& rt, std::string_view text) {
    write_stop(rt, text);
    return end_run(rt, 0);
}

int end_run(Runtime& rt, int status) {
    close_all_channels(rt, report_close_failure);
    // A report made at the closing counts as much as one made before it.
    if (status == 0 && rt.report.made) status = rt.report.status;
    return status == 0 && rt.report.lost ? 1 : status;
}

int finish_early(Runtime& rt, const EarlyEnd& e) {
    write_early_end(rt, e);
    return end_run(rt, 0);
}

int run_program(platform::Platform& p, const RunBody& body) {
    p.set_floating_point_environment();
    Runtime rt(p);
    fault_platform = &p;
    p.arm_fault_handler(&on_fault);
    p.arm_interrupt();
    faulting_run = &rt;
    try {
        body(rt);
    } catch (const EarlyEnd& e) {
        faulting_run = nullptr;
        return finish_early(rt, e);
    } catch (const std::bad_alloc&) {
        // Memory that cannot be had is told as a buffer that cannot be had.
        faulting_run = nullptr;
        return report_condition(rt, IO_09, "out of memory");
    }
    faulting_run = nullptr;
    return end_run(rt, 0);
}

}  // namespace talpo
