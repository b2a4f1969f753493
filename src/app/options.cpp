/*
 * Turns the command line into one Options value and produces the usage, help and version texts. A
 * single table of options drives both: the parser finds its rows there and the texts are printed
 * from it, so the two agree. Parsing has two stages: the arguments are walked once, recording
 * values, operands and the first problem, and then the combination is judged. A request for help
 * or version outranks any problem, and a problem comes back as the action wrong with its message,
 * for usage_error to word.
 */
#include "app/options.h"

#include <array>
#include <cstddef>

namespace talpo {

namespace {

using Use = OptionSpec::Use;

// An empty third field means that the option takes no value. The order of the rows is also the
// order in the help, and the first six must match Index below.
constexpr std::array<OptionSpec, 8> options{{
    {'n', "points", "N", Use::run, "the number of points beyond -6, the first answer"},
    {'m', "mode", "M", Use::run, "1: the scaled table Talpo(z); any other: AiGauss"},
    {'o', "output", "FILE", Use::run, "the table to FILE, the path as given; - standard output"},
    {0, "check", "", Use::check, "whether each FILE (- standard input) is a talpo table"},
    {'q', "quiet", "", Use::check, "with --check: no verdict, the exit status only"},
    {0, "json", "", Use::check, "with --check: each verdict a JSON object on a line"},
    {'h', "help", "", Use::info, "show this help"},
    {0, "version", "", Use::info, "show the version, the revision and the licence"},
}};

// The one place of the licence line of --version.
constexpr std::string_view licence = "License: MIT";

// Positions in the table above. The last two rows need no names here, because take() handles them
// before it looks at positions.
enum Index : std::size_t { points, mode, output, check, quiet, json };

// Only the full name matches; an abbreviation such as --out gives null.
const OptionSpec* find_long(std::string_view name) {
    for (const OptionSpec& o : options)
        if (o.long_name == name) return &o;
    return nullptr;
}

const OptionSpec* find_short(char c) {
    // A zero short name marks an option with only a long form, so it must not count as a match.
    for (const OptionSpec& o : options)
        if (o.short_name != 0 && o.short_name == c) return &o;
    return nullptr;
}

std::string quoted(std::string_view s) { return std::string("'").append(s).append("'"); }

// Good for one run, since nothing resets its state. Operands and values are views into the
// argument strings, which must outlive the parser.
class Parser {
public:
    explicit Parser(std::span<char* const> arguments) : arguments_(arguments) {}

    Options run() {
        // The loop has no increment of its own: next_ moves past each argument here, and again in
        // the option methods when a value is taken from the following argument.
        for (next_ = 0; next_ < arguments_.size();) {
            const std::string_view a = arguments_[next_++];
            // A lone dash is an operand, as it names standard input for --check. The size test
            // also catches an empty argument before its first character is read.
            if (ended_ || a == "-" || a.size() < 2 || a[0] != '-') {
                operands_.push_back(a);
            } else if (a == "--") {
                // Only the first -- ends the options; a later one is taken as an operand.
                ended_ = true;
            } else if (a[1] == '-') {
                long_option(a);
            } else {
                short_options(a);
            }
        }
        // Reading went on past any problem, so --bogus --help still shows the help. The answer is
        // a fresh Options, so nothing else that was typed leaks into it.
        if (info_) {
            Options answer;
            answer.action = *info_;
            return answer;
        }
        // Combinations are judged only when each argument was good by itself, so the message is
        // about the earlier mistake.
        if (problem_.empty()) combine();
        if (!problem_.empty()) {
            Options wrong;
            wrong.action = Options::Action::wrong;
            wrong.problem = problem_;
            return wrong;
        }
        return o_;
    }

private:
    // The first problem met is the one told.
    void fail(std::string problem) {
        if (problem_.empty()) problem_ = std::move(problem);
    }

    // For --points=12 the equals sign is at 8, so the name is the six characters from 2 and the
    // value is 12.
    void long_option(std::string_view a) {
        const std::size_t equals = a.find('=');
        const std::string_view name =
            a.substr(2, equals == std::string_view::npos ? std::string_view::npos : equals - 2);
        const OptionSpec* spec = find_long(name);
        if (!spec) return fail("unrecognized option " + quoted(a));
        const std::string typed = "--" + std::string(name);
        std::optional<std::string_view> value;
        if (equals != std::string_view::npos) {
            // With nothing after the equals sign the value is present but empty, which differs
            // from no value at all.
            value = a.substr(equals + 1);
            // --check=FILE names its first file, as it always has.
            if (spec->value.empty() && spec != &options[check])
                return fail("option " + quoted(typed) + " takes no value");
        } else if (!spec->value.empty()) {
            if (next_ == arguments_.size()) return fail("option " + quoted(typed) + " needs a value");
            // The next argument is taken whatever it looks like, so --points -5 gives the value
            // -5, and --points --check takes --check as the value.
            value = arguments_[next_++];
        }
        take(*spec, typed, value);
    }

    // Letters may be joined until one takes a value: -qn5 is -q and then -n with 5. An equals sign
    // is not special here, so -n=5 gives the value =5.
    void short_options(std::string_view a) {
        for (std::size_t j = 1; j < a.size(); ++j) {
            const OptionSpec* spec = find_short(a[j]);
            if (!spec) return fail("invalid option " + quoted(a.substr(j, 1)) + " in " + quoted(a));
            const std::string typed = std::string("-") + a[j];
            if (spec->value.empty()) {
                take(*spec, typed, std::nullopt);
                continue;
            }
            // The rest of the argument is the value, or else the next argument.
            std::optional<std::string_view> value;
            if (j + 1 < a.size())
                value = a.substr(j + 1);
            else if (next_ < arguments_.size())
                value = arguments_[next_++];
            else
                return fail("option " + quoted(typed) + " needs a value");
            // The value used up the rest of the argument or the one after it, so no letters remain
            // to look at.
            return take(*spec, typed, value);
        }
    }

    void take(const OptionSpec& spec, const std::string& typed, std::optional<std::string_view> value) {
        if (spec.use == Use::info) {
            // The first of help and version wins, and repeating them is no error, since they are
            // never entered in typed_.
            if (!info_) info_ = spec.long_name == "help" ? Options::Action::help : Options::Action::version;
            return;
        }
        // The position comes from the address, so spec must refer to a row of the table itself; a
        // copy would give a meaningless index.
        const auto i = static_cast<std::size_t>(&spec - options.data());
        // A typed form has at least a dash in it, so a non-empty entry means the option was seen.
        // Both spellings share one entry: -n 5 --points=6 is told as '--points' given twice.
        if (!typed_[i].empty()) return fail("option " + quoted(typed) + " given twice");
        typed_[i] = typed;
        switch (i) {
            case points: o_.points = value; break;
            case mode: o_.mode = value; break;
            case output: o_.output = value; break;
            case check:
                o_.action = Options::Action::check;
                // Without a value the files come from the operands, which combine() adds later.
                if (value) {
                    if (value->empty()) return fail("option " + quoted(typed) + " given an empty FILE name");
                    o_.files.push_back(*value);
                }
                break;
            case quiet: o_.quiet = true; break;
            case json: o_.json = true; break;
            default: break;
        }
    }

    // What the options mean together.
    void combine() {
        if (o_.action == Options::Action::check) {
            // Looks at what was typed, not at the values. The offender named is the first in this
            // list's order, not the first on the command line.
            for (const std::size_t i : {points, mode, output})
                if (!typed_[i].empty()) return fail("option " + quoted(typed_[i]) + " does not go with --check");
            if (o_.quiet && o_.json)
                return fail("options " + quoted(typed_[quiet]) + " and " + quoted(typed_[json]) +
                            " do not go together");
            // Files given as --check=FILE are already in the list, so they come ahead of operands:
            // a --check=b checks b and then a.
            for (const std::string_view f : operands_) {
                if (f.empty()) return fail("--check given an empty FILE name");
                o_.files.push_back(f);
            }
            if (o_.files.empty()) return fail("--check needs at least one FILE");
            return;
        }
        // From here on the run makes a table, which takes no operands and neither of the two
        // verdict options.
        for (const std::size_t i : {quiet, json})
            if (!typed_[i].empty()) return fail("option " + quoted(typed_[i]) + " goes with --check only");
        if (!operands_.empty()) return fail("unexpected argument " + quoted(operands_.front()));
    }

    std::span<char* const> arguments_;
    // Index of the next unread argument, shared by the main loop and the methods that take values.
    std::size_t next_ = 0;
    bool ended_ = false;
    // Set by the first --help or --version.
    std::optional<Options::Action> info_;
    std::array<std::string, options.size()> typed_;  // how each option given was written
    std::vector<std::string_view> operands_;
    // Empty as long as nothing is wrong; run() tests it to choose between the result and the
    // error.
    std::string problem_;
    Options o_;
};

// "-n N", "--check", "--json": how an option stands in the usage lines.
std::string synopsis(const OptionSpec& o) {
    // The short form is used where there is one, except for the information options, so -h appears
    // in the usage as --help.
    std::string s =
        o.short_name != 0 && o.use != Use::info ? std::string("-") + o.short_name : "--" + std::string(o.long_name);
    if (!o.value.empty()) s.append(" ").append(o.value);
    return s;
}

}  // namespace

// The view stays valid for the whole program, as the table is static.
std::span<const OptionSpec> option_table() { return options; }

Options parse_options(std::span<char* const> arguments) { return Parser(arguments).run(); }

// Expects the Options of a failed parse, with problem filled in.
std::string usage_error(const Options& wrong) { return "talpo: " + wrong.problem + "\nTry 'talpo --help'.\n"; }

std::string usage_lines() {
    // Three lines grow side by side in one pass over the table, each row adding to the line of its
    // use.
    std::string run = "usage: talpo", check = "       talpo", info = "       talpo";
    for (const OptionSpec& o : options) {
        switch (o.use) {
            case Use::run: run.append(" [").append(synopsis(o)).append("]"); break;
            case Use::check:
                // The option that selects this form is required, so it stands without brackets;
                // the others on its line are optional.
                if (o.long_name == "check")
                    check.append(" ").append(synopsis(o));
                else
                    check.append(" [").append(synopsis(o)).append("]");
                break;
            // The starting text is 12 characters long, so a longer line already has an entry and
            // needs the bar: talpo --help | --version.
            case Use::info: info.append(info.size() > 12 ? " | " : " ").append(synopsis(o)); break;
        }
    }
    return run + "\n" + check + " FILE...\n" + info + "\n";
}

std::string help_text() {
    std::string text = usage_lines();
    text +=
        "\n"
        "Without an option, talpo asks on the console for the number of points\n"
        "beyond -6 and for the mode, and writes the table to TALPO.OUT in the\n"
        "current directory. Given -n or -m, it asks only for the other and writes\n"
        "no prompt for what is given; a report ends such a run with status 1.\n"
        "\n"
        "Options:\n";
    for (const OptionSpec& o : options) {
        // Six blanks stand in for a short form such as "  -n, ", so the long names line up.
        std::string left = o.short_name != 0 ? std::string("  -") + o.short_name + ", " : "      ";
        left.append("--").append(o.long_name);
        if (!o.value.empty()) left.append("=").append(o.value);
        // Pads to column 22, with at least two blanks before the help text. The longest now, "
        // -o, --output=FILE", is 19 characters and still fits; a longer one would push its own
        // text to the right.
        left.resize(std::max<std::size_t>(left.size() + 2, 22), ' ');
        text.append(left).append(o.help).append("\n");
    }
    // TALPO_MANUAL must be a string literal, because it is joined to its neighbours when the file
    // is compiled.
    text +=
        "  --                  end of the options: what follows are FILEs\n"
        "\n"
        "Environment (names in any letter case):\n"
        "  TALPO.OUT           the file written instead of TALPO.OUT, unless -o is given\n"
        "  -3                  a file the prompts go to instead of standard output\n"
        "  -2                  a file the answers are read from, not standard input\n"
        "  TALPO_THREADS       threads for a table of 65536 points or more (1 to 64)\n"
        "  TALPO_PROGRESS      0: no progress line at a terminal; 1: from the start\n"
        "\n"
        "Exit status:\n"
        "  status  table run                            --check\n"
        "  0       the table written whole; the         every FILE a whole table\n"
        "          dialogue also after a report\n"
        "  1       with -n, -m or -o: a report ended    the worst FILE a prefix of a\n"
        "          the run; any run: a report that      table, or one that differs\n"
        "          could not be written\n"
        "  2       a usage error                        a FILE no table, or unreadable;\n"
        "                                               a verdict not written\n"
        "  --help and --version: 0, or 1 when their output cannot be written;\n"
        "  255: a fault that nothing handles.\n"
        "\n"
        // Where the manual is depends on the system: the build says.
        "The whole story: " TALPO_MANUAL ".\n";
    return text;
}

std::string version_text(std::string_view program, std::string_view version, std::string_view revision) {
    std::string text = std::string(program) + " " + std::string(version) + "\n";
    // A build without a revision leaves this line out, so the text has two lines instead of three.
    if (!revision.empty()) text.append("git revision ").append(revision).append("\n");
    return text.append(licence).append("\n");
}

}  // namespace talpo
