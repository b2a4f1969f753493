// The program entry: the options are read, the action they ask for runs, and
// the run ends in one place with one exit status.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "app/options.h"
#include "app/version.h"
#include "check/check_files.h"
#include "platform/platform.h"
#include "table/table_run.h"
#include "textio/termination.h"

namespace {

using talpo::Options;
using talpo::TableRequest;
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

TableRequest request_of(const Options& o) {
    TableRequest r;
    r.points = o.points;
    r.mode = o.mode;
    if (o.output) {
        r.target = *o.output == "-" ? TableRequest::Target::standard_output : TableRequest::Target::named_file;
        r.file = *o.output;
    }
    // Only the dialogue keeps the legacy's status 0 after a report.
    r.report_status = o.dialogue() ? 0 : 1;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const std::span<char* const> arguments(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
    const Options options = talpo::parse_options(arguments);
    Platform& p = talpo::platform::system_platform();
    switch (options.action) {
        case Options::Action::table: {
            const TableRequest request = request_of(options);
            return talpo::run_program(p, [&request](talpo::Runtime& rt) { talpo::table_run(rt, request); });
        }
        case Options::Action::help: return put(p, StandardStream::output, talpo::help_text()) ? 0 : 1;
        case Options::Action::version: {
            const std::string text = talpo::version_text("talpo", talpo::version_number, talpo::build_revision);
            return put(p, StandardStream::output, text) ? 0 : 1;
        }
        case Options::Action::check:
            return talpo::check_files(p, options.files,
                                      options.quiet  ? talpo::VerdictForm::quiet
                                      : options.json ? talpo::VerdictForm::json
                                                     : talpo::VerdictForm::text);
        case Options::Action::wrong: put(p, StandardStream::error, talpo::usage_error(options)); return 2;
    }
    return 2;
}
