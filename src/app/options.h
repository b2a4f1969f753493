// What the command line asks of a run, filled once by main and handed to the
// run; nothing reaches the run through a global.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace talpo {

struct Options {
    enum class Action : unsigned char {
        table,    // no argument: the dialogue and the table
        help,     // --help, -h
        version,  // --version
        check,    // --check FILE
        wrong,    // anything else
    };
    Action action = Action::table;
    std::string_view file;  // check: the file's name
    std::string problem;    // wrong: what is wrong, for the usage line
};

// One option at most, and nothing after it but the file of --check.
Options parse_options(std::span<char* const> arguments);

// For standard error after a wrong argument: the problem and the usage, one line.
std::string usage_line(const Options& wrong);

// For standard output after --help.
std::string_view help_text();

}  // namespace talpo
