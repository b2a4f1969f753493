// A small program for the termination tests: each mode is a body for
// run_program that ends the run in one particular way. The records it writes
// are fixed, so the test can check what survived.
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <span>
#include <string_view>

#include "conditions/conditions.h"
#include "fault_modes.h"
#include "platform/platform.h"
#include "textio/channels.h"
#include "textio/free_format_input.h"
#include "textio/free_format_output.h"
#include "textio/termination.h"

namespace {

using namespace talpo;

std::string_view mode;

void console(Runtime& rt, std::string_view text) {
    begin_output(rt);
    put_text(rt, text);
    end_output(rt);
}

void file_record(Runtime& rt, std::string_view text) {
    begin_output(rt, 1);
    put_text(rt, text);
    end_output(rt);
}

// Tells the test that the run has reached the part it waits for.
void mark() { (void)!::write(2, "!", 1); }

volatile bool forever = true;
volatile int int_sink;

int deeper(int n) {
    volatile char frame[512];
    frame[0] = static_cast<char>(n);
    if (!forever) return 0;
    return deeper(n + 1) + frame[0];
}

void body(Runtime& rt) {
    console(rt, "first prompt");
    open_file_channel(rt, 1, "TALPO.OUT");
    file_record(rt, "record one");
    file_record(rt, "record two");

    if (mode == "normal") return;
    if (mode == "stop") raise_stop(" TALPO NOT CONVERGING ");
    if (mode == "condition") raise_condition(IO_09, "end of file");
    if (test::cause_fault(mode)) return;
    if (mode == "stack-overflow") int_sink = deeper(0);
    if (mode == "interrupt-write") {
        mark();
        for (;;) file_record(rt, "a longer record, written again and again until the interrupt");
    }
    if (mode == "interrupt-between") {
        raise(SIGINT);
        for (int i = 0; i < 3; ++i) file_record(rt, "after the interrupt");
        return;
    }
    if (mode == "interrupt-read") {
        mark();
        std::int32_t answer = 0;
        ReadItem item = ReadItem::integer(answer);
        read_free_format(rt, std::span<const ReadItem>(&item, 1));
        file_record(rt, "read an answer");
        return;
    }
    file_record(rt, "unknown mode");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    mode = argv[1];
    return talpo::run_program(talpo::platform::system_platform(), body);
}
