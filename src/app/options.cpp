#include "app/options.h"

namespace talpo {

namespace {

constexpr std::string_view usage = "usage: talpo [--check FILE | --help | --version]";

Options wrong(std::string problem) {
    Options o;
    o.action = Options::Action::wrong;
    o.problem = std::move(problem);
    return o;
}

}  // namespace

Options parse_options(std::span<char* const> arguments) {
    Options o;
    if (arguments.empty()) return o;
    const std::string_view first = arguments[0];
    std::size_t used = 1;
    if (first == "--help" || first == "-h") {
        o.action = Options::Action::help;
    } else if (first == "--version") {
        o.action = Options::Action::version;
    } else if (first == "--check" || first.starts_with("--check=")) {
        o.action = Options::Action::check;
        if (first == "--check") {
            if (arguments.size() > 1) o.file = arguments[used++];
        } else {
            o.file = first.substr(first.find('=') + 1);
        }
        if (o.file.empty()) return wrong("--check needs the name of a FILE");
    } else {
        return wrong(std::string("unknown argument '").append(first).append("'"));
    }
    if (arguments.size() > used) {
        // Built by appending: GCC 12 warns falsely about "literal" + a temporary string.
        std::string problem = "unexpected argument '";
        problem.append(arguments[used]).append("' after '").append(first);
        if (used == 2) problem.append(" ").append(o.file);
        return wrong(problem.append("'"));
    }
    return o;
}

std::string usage_line(const Options& wrong) { return "talpo: " + wrong.problem + "; " + std::string(usage) + "\n"; }

std::string_view help_text() {
    return "usage: talpo [--check FILE | --help | --version]\n"
           "\n"
           "Without an argument, talpo asks on the console for the number of points\n"
           "beyond -6 and for the mode (1: the scaled table Talpo(z), any other value:\n"
           "the unscaled AiGauss), and writes the table to TALPO.OUT in the current\n"
           "directory.\n"
           "\n"
           "  --check FILE  tell whether FILE is exactly a table talpo writes, a\n"
           "                prefix of one, or where it first differs from one\n"
           "  -h, --help    show this help\n"
           "  --version     show the version\n"
           "\n"
           "Exit status: 0 after a table run (one that ends in a report too) and\n"
           "for a whole table; 1 when FILE is a prefix of a table or differs from\n"
           "one; 2 when FILE is no table or cannot be read, and for a wrong argument.\n"
           // Where the manual is depends on the system: the build says.
           "The manual: " TALPO_MANUAL ".\n";
}

}  // namespace talpo
