// --check on several files: one verdict each, in the form asked, and one
// exit status for the lot.
#pragma once

#include <span>
#include <string_view>

namespace talpo {

namespace platform {
class Platform;
}

enum class VerdictForm : unsigned char { text, quiet, json };

// Checks each file in turn ("-" is standard input), one verdict line each on
// standard output in the form asked (nothing when quiet). Returns the exit
// status: the worst of the files' (0 a whole table, 1 a prefix or a file that
// differs, 2 no table or a file that cannot be read), or 2 when a verdict could
// not be written, after "talpo: write error: TEXT" on standard error.
int check_files(platform::Platform& p, std::span<const std::string_view> names, VerdictForm form);

}  // namespace talpo
