// A run that faults in a chosen way after a prompt and two records of
// TALPO.OUT: on Windows the fault arrives through the unhandled-exception
// filter, and must still end the run in order, with the report of its
// condition and every record kept.
//
//   fault_probe MODE
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "platform/platform.h"
#include "textio/channels.h"
#include "textio/free_format_output.h"
#include "textio/termination.h"

namespace {

using namespace talpo;

std::string_view mode;

volatile double zero = 0.0;
volatile double big = 1e300;
volatile int int_zero = 0;
volatile std::uintptr_t bad_address = 8;
volatile double sink;
volatile int int_sink;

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

    if (mode == "divide") sink = 1.0 / zero;
    if (mode == "zero-by-zero") sink = zero / zero;
    if (mode == "overflow") sink = big * big;
    if (mode == "integer-divide") int_sink = 7 / int_zero;
    if (mode == "to-integer") int_sink = static_cast<int>(big);
    if (mode == "square-root") sink = std::sqrt(zero - 1.0);
    if (mode == "access") *reinterpret_cast<volatile int*>(bad_address) = 1;
    if (mode == "illegal") __builtin_trap();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    mode = argv[1];
    return run_program(platform::system_platform(), body);
}
