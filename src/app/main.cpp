// The program entry: the options are read, the action they ask for runs, and
// the run ends in one place with one exit status.
#include <cstddef>
#include <span>
#include <string_view>

#include "app/options.h"
#include "app/version.h"
#include "check/check_files.h"
#include "platform/platform.h"
#include "table/table_run.h"
#include "textio/termination.h"

namespace {

using talpo::platform::Platform;
using talpo::platform::StandardStream;

// The whole of text on a standard stream; false when it did not all go.
bool put(Platform& p, StandardStream s, std::string_view text) {
    const talpo::platform::Handle h = p.standard_handle(s);
    while (!text.empty()) {
        const talpo::platform::IoResult r = p.write(h, text.data(), text.size());
        if (r.error != talpo::platform::SysError::none || r.count == 0) return false;
        text.remove_prefix(r.count);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::span<char* const> arguments(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
    const talpo::Options options = talpo::parse_options(arguments);
    Platform& p = talpo::platform::system_platform();
    switch (options.action) {
    case talpo::Options::Action::table: return talpo::run_program(p, talpo::table_run);
    case talpo::Options::Action::help: return put(p, StandardStream::output, talpo::help_text()) ? 0 : 1;
    case talpo::Options::Action::version: return put(p, StandardStream::output, talpo::version_line) ? 0 : 1;
    case talpo::Options::Action::check: {
        const std::string_view names[] = {options.file};
        return talpo::check_files(p, names, talpo::VerdictForm::text);
    }
    case talpo::Options::Action::wrong: put(p, StandardStream::error, talpo::usage_line(options)); return 2;
    }
    return 2;
}
