// The program entry: the run's environment is set up, the table run runs, and
// the run ends in one place with one exit status.
#include "platform/platform.h"
#include "table/table_run.h"
#include "textio/termination.h"

int main() {
    return talpo::run_program(talpo::platform::system_platform(), talpo::table_run);
}
