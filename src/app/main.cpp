// The program entry: the options are read, the action they ask for runs, and
// the run ends in one place with one exit status.
#include <cstddef>
#include <span>

#include "app/options.h"
#include "platform/platform.h"
#include "table/table_run.h"
#include "textio/termination.h"

int main(int argc, char** argv) {
    const std::span<char* const> arguments(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
    const talpo::Options options = talpo::parse_options(arguments);
    switch (options.action) {
    case talpo::Options::Action::table: return talpo::run_program(talpo::platform::system_platform(), talpo::table_run);
    }
    return 2;
}
