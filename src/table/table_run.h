// The whole run of the program: the answers (asked in the dialogue or given),
// the grid from -6 to 0 and the table written to its target.
#pragma once

#include <optional>
#include <string_view>

namespace talpo {

class Runtime;

// What a table run is asked to do. The default is the dialogue: both answers
// asked on the console, the table in "TALPO.OUT", reports on standard output
// and status 0 after them.
struct TableRequest {
    // Each answer given as its text, read by the dialogue's own rules, or none:
    // asked on the console with its prompt.
    std::optional<std::string_view> points;
    std::optional<std::string_view> mode;

    enum class Target : unsigned char {
        legacy_file,      // "TALPO.OUT", by the legacy channel's name rules
        named_file,       // file, the path exactly as given
        standard_output,  // prompts and reports then go to standard error
    };
    Target target = Target::legacy_file;
    std::string_view file;

    // The exit status of a run that ends with a report; its text is the same.
    int report_status = 0;
};

// Gets the point count and the mode code (given, or asked on the console),
// connects file channel 1 to the target and writes one record per grid
// point. Every failure leaves as an EarlyEnd; a return is the normal end of
// the run.
void table_run(Runtime& rt, const TableRequest& request = {});

}  // namespace talpo
