// What the command line asks of a run, filled once by main and handed to the
// action; nothing reaches the run through a global.
//
// One table of options makes the parser, the usage lines and the option list
// of --help, so that an option added there is parsed and documented at once.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talpo {

struct OptionSpec {
    enum class Use : unsigned char {
        run,    // a table run without the dialogue's questions
        check,  // --check and what goes with it
        info,   // answers at once, whatever else the line holds
    };
    char short_name;             // 0: none
    std::string_view long_name;  // without its "--"
    std::string_view value;      // the name of its value in the help; empty: it takes none
    Use use;
    std::string_view help;
};

// Every option, in the order --help lists them.
std::span<const OptionSpec> option_table();

struct Options {
    enum class Action : unsigned char {
        table,    // the dialogue, or a run given some of its answers
        help,     // --help, -h
        version,  // --version
        check,    // --check FILE...
        wrong,    // a usage error
    };
    Action action = Action::table;
    // table: each answer's text as given, or none: asked on the console.
    std::optional<std::string_view> points, mode;
    std::optional<std::string_view> output;  // "-": standard output
    // check: the files in the order given ("-": standard input), and the form of the verdicts.
    std::vector<std::string_view> files;
    bool quiet = false;
    bool json = false;
    std::string problem;  // wrong: what is wrong, one line without its end

    // No option at all: the legacy dialogue, status 0 even after a report.
    bool dialogue() const { return action == Action::table && !points && !mode && !output; }
};

// GNU conventions: "--name=VALUE" or "--name VALUE", "-xVALUE" or "-x VALUE",
// flags clustered ("-qh"), "--" ends the options, "-" is a file. Long names
// are matched whole, never by a prefix. --help or --version anywhere (not
// as the value of an option, nor after "--") answers, the first one given.
Options parse_options(std::span<char* const> arguments);

// For standard error after a usage error: "talpo: PROBLEM" and the pointer to --help.
std::string usage_error(const Options& wrong);

// The usage lines, as --help begins.
std::string usage_lines();

// For standard output after --help.
std::string help_text();

// For standard output after --version: "PROGRAM VERSION", the git revision it
// was built from on its own line (when it was built from a checkout), the licence.
std::string version_text(std::string_view program, std::string_view version, std::string_view revision);

}  // namespace talpo
