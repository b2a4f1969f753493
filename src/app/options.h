// What the command line asks of a run, filled once by main and handed to the
// run; nothing reaches the run through a global.
#pragma once

#include <span>

namespace talpo {

struct Options {
    enum class Action : unsigned char { table };  // the dialogue and the table
    Action action = Action::table;
};

// The program has always ignored its arguments, and still does.
Options parse_options(std::span<char* const> arguments);

}  // namespace talpo
