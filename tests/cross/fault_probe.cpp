// A run that faults in a chosen way after a prompt and two records of
// TALPO.OUT: on Windows the fault arrives through the unhandled-exception
// filter, and must still end the run in order, with the report of its
// condition and every record kept.
//
//   fault_probe MODE
#include <string_view>

#include "fault_modes.h"
#include "platform/platform.h"
#include "textio/channels.h"
#include "textio/free_format_output.h"
#include "textio/termination.h"

namespace {

using namespace talpo;

std::string_view mode;

void body(Runtime& rt) {
    begin_output(rt);
    put_text(rt, "first prompt");
    end_output(rt);
    open_file_channel(rt, 1, "TALPO.OUT");
    for (std::string_view record : {"record one", "record two"}) {
        begin_output(rt, 1);
        put_text(rt, record);
        end_output(rt);
    }
    test::cause_fault(mode);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    mode = argv[1];
    return run_program(platform::system_platform(), body);
}
