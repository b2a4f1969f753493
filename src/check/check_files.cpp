/*
 * Checks the named files one after another and writes each verdict through put before turning to
 * the next, so verdicts already out stand when a later write fails and ends the loop.
 */
#include "check/check_files.h"

#include <algorithm>
#include <string>

#include "check/check_table.h"
#include "platform/platform.h"

namespace talpo {

namespace {

using platform::Platform;
using platform::StandardStream;
using platform::SysError;

// The whole of text on a standard stream; the error when it did not all go.
SysError put(Platform& p, StandardStream s, std::string_view text) {
    const platform::Handle h = p.standard_handle(s);
    // One write may take only part of the text: 10 bytes can go as 6, then 4.
    while (!text.empty()) {
        const platform::IoResult r = p.write(h, text.data(), text.size());
        if (r.error != SysError::none) return r.error;
        // Without this, a write that takes nothing and reports no error could repeat forever.
        if (r.count == 0) return SysError::io_error;
        text.remove_prefix(r.count);
    }
    return SysError::none;
}

}  // namespace

int check_files(Platform& p, std::span<const std::string_view> names, VerdictForm form) {
    int status = 0;
    for (const std::string_view name : names) {
        const CheckVerdict v = check_table(p, name);
        // Statuses 1, 2, 0 give 2: a later whole table never lowers the result.
        status = std::max(status, v.exit_status());
        SysError e = SysError::none;
        switch (form) {
            case VerdictForm::quiet: break;
            case VerdictForm::text:
                // Why a file is no table is trouble, told on standard error.
                if (v.kind == CheckVerdict::Kind::no_table)
                    e = put(p, StandardStream::error, "talpo: " + v.line + "\n");
                else
                    e = put(p, StandardStream::output, v.line + "\n");
                break;
            // Unlike the text form, a no_table verdict goes to standard output too.
            case VerdictForm::json: e = put(p, StandardStream::output, v.json() + "\n"); break;
        }
        if (e != SysError::none) {
            put(p, StandardStream::error, "talpo: write error: " + std::string(platform::sys_error_own_text(e)) + "\n");
            return 2;
        }
    }
    return status;
}

}  // namespace talpo
