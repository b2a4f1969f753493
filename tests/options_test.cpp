// The command line as the parser reads it: what each line asks for, or the
// whole message of its usage error; and every option of the one table named
// where a user looks for it.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"

namespace {

using talpo::Options;

Options parse(const std::vector<std::string>& line) {
    std::vector<char*> arguments;
    for (const std::string& a : line) arguments.push_back(const_cast<char*>(a.c_str()));
    return talpo::parse_options(arguments);
}

std::string shown(const std::vector<std::string>& line) {
    std::string s = "talpo";
    for (const std::string& a : line) s += " [" + a + "]";
    return s;
}

// What a line asks for, in one string: "table points=3 mode=1 output=-",
// "check quiet files=a,b", "help", or "wrong: MESSAGE".
std::string meaning(const Options& o) {
    switch (o.action) {
        case Options::Action::help: return "help";
        case Options::Action::version: return "version";
        case Options::Action::wrong: return "wrong: " + o.problem;
        case Options::Action::table: {
            std::string s = "table";
            const auto part = [&s](const char* name, const std::optional<std::string_view>& v) {
                if (v) s.append(" ").append(name).append("=").append(*v);
            };
            part("points", o.points);
            part("mode", o.mode);
            part("output", o.output);
            return s;
        }
        case Options::Action::check: {
            std::string s = "check";
            if (o.quiet) s += " quiet";
            if (o.json) s += " json";
            s += " files=";
            for (std::size_t i = 0; i < o.files.size(); ++i) s.append(i ? "," : "").append(o.files[i]);
            return s;
        }
    }
    return "?";
}

TEST(Options, EachLineMeansWhatItSays) {
    const struct {
        std::vector<std::string> line;
        std::string meaning;
    } cases[] = {
        {{}, "table"},
        {{"--"}, "table"},
        // Values: separate, attached, by the short name, taken whatever they hold.
        {{"--points", "3", "--mode", "1"}, "table points=3 mode=1"},
        {{"--points=3", "--mode=1", "--output=t.out"}, "table points=3 mode=1 output=t.out"},
        {{"-n", "3", "-m", "1", "-o", "-"}, "table points=3 mode=1 output=-"},
        {{"-n3", "-m1", "-o-"}, "table points=3 mode=1 output=-"},
        {{"-n", "-5"}, "table points=-5"},
        {{"-n", "--help"}, "table points=--help"},
        {{"--points="}, "table points="},
        {{"-m", " 1 , 2"}, "table mode= 1 , 2"},
        {{"-o", "--"}, "table output=--"},
        // --check takes its files from the rest of the line, -- included.
        {{"--check", "a", "b"}, "check files=a,b"},
        {{"a", "--check", "b"}, "check files=a,b"},
        {{"--check", "-"}, "check files=-"},
        {{"--check", "--", "-q", "--json", "--help"}, "check files=-q,--json,--help"},
        {{"--check=T.OUT", "x"}, "check files=T.OUT,x"},
        {{"--check=--json"}, "check files=--json"},
        {{"--check", "-q", "a"}, "check quiet files=a"},
        {{"--quiet", "--check", "a"}, "check quiet files=a"},
        {{"--check", "--json", "a"}, "check json files=a"},
        // --help or --version anywhere answers, the first one given, whatever else is wrong.
        {{"--help"}, "help"},
        {{"-h"}, "help"},
        {{"--version"}, "version"},
        {{"--help", "--version"}, "help"},
        {{"--version", "-h"}, "version"},
        {{"--help", "--help"}, "help"},
        {{"--bogus", "--version"}, "version"},
        {{"-n", "3", "x", "-qh"}, "help"},
        {{"--check", "a", "--version"}, "version"},
    };
    for (const auto& c : cases) EXPECT_EQ(meaning(parse(c.line)), c.meaning) << shown(c.line);
}

TEST(Options, UsageErrorsNameWhatIsWrong) {
    const struct {
        std::vector<std::string> line;
        std::string problem;
    } cases[] = {
        // Long names are matched whole: no prefix of one, and nothing glued to one.
        {{"--checkfoo"}, "unrecognized option '--checkfoo'"},
        {{"--checkT.OUT"}, "unrecognized option '--checkT.OUT'"},
        {{"--chec", "a"}, "unrecognized option '--chec'"},
        {{"--point", "3"}, "unrecognized option '--point'"},
        {{"--points3"}, "unrecognized option '--points3'"},
        {{"--helpme"}, "unrecognized option '--helpme'"},
        {{"--bogus=1"}, "unrecognized option '--bogus=1'"},
        {{"--=x"}, "unrecognized option '--=x'"},
        {{"-x"}, "invalid option 'x' in '-x'"},
        {{"-qx", "--check", "a"}, "invalid option 'x' in '-qx'"},
        {{"--json=yes", "--check", "a"}, "option '--json' takes no value"},
        {{"--quiet="}, "option '--quiet' takes no value"},
        // A value missing, an option given twice.
        {{"--points"}, "option '--points' needs a value"},
        {{"-m"}, "option '-m' needs a value"},
        {{"-n", "3", "-o"}, "option '-o' needs a value"},
        {{"-n", "3", "-n", "4"}, "option '-n' given twice"},
        {{"-n", "3", "--points=4"}, "option '--points' given twice"},
        {{"-o", "a", "-o", "b"}, "option '-o' given twice"},
        {{"--check", "a", "--check", "b"}, "option '--check' given twice"},
        // Arguments where none belongs, and options that do not go together.
        {{"3"}, "unexpected argument '3'"},
        {{""}, "unexpected argument ''"},
        {{"-n", "3", "-m", "1", "x", "y"}, "unexpected argument 'x'"},
        {{"TALPO.OUT", "-n", "3"}, "unexpected argument 'TALPO.OUT'"},
        {{"--", "--help"}, "unexpected argument '--help'"},
        {{"-"}, "unexpected argument '-'"},
        {{"--check"}, "--check needs at least one FILE"},
        {{"--check", "--"}, "--check needs at least one FILE"},
        {{"--check="}, "option '--check' given an empty FILE name"},
        {{"--check", ""}, "--check given an empty FILE name"},
        {{"--check", "a", "-n", "3"}, "option '-n' does not go with --check"},
        {{"--output=t", "--check", "a"}, "option '--output' does not go with --check"},
        {{"--json"}, "option '--json' goes with --check only"},
        {{"-q", "-n", "3"}, "option '-q' goes with --check only"},
        {{"--check", "a", "-q", "--json"}, "options '-q' and '--json' do not go together"},
        // The first problem of the line is the one told.
        {{"--bogus", "-x"}, "unrecognized option '--bogus'"},
        {{"3", "--json"}, "option '--json' goes with --check only"},
    };
    for (const auto& c : cases) {
        const Options o = parse(c.line);
        EXPECT_EQ(meaning(o), "wrong: " + c.problem) << shown(c.line);
        EXPECT_EQ(talpo::usage_error(o), "talpo: " + c.problem + "\nTry 'talpo --help'.\n") << shown(c.line);
    }
}

// Whether name stands in text as a word of its own: not a part of a longer option.
bool named(const std::string& text, const std::string& name) {
    const auto part_of_name = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    };
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        if ((at == 0 || !part_of_name(text[at - 1])) && (end == text.size() || !part_of_name(text[end]))) return true;
    }
    return false;
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    EXPECT_TRUE(f.good()) << path;
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Every option of the table is named in --help, the README and the manual
// page, by each of its names.
TEST(Options, EveryOptionIsDocumented) {
    const std::string help = talpo::help_text();
    const std::string readme = read_file(TALPO_SOURCE_DIR "/README.md");
    const std::string manual = read_file(TALPO_SOURCE_DIR "/docs/talpo.1.in");
    EXPECT_EQ(help.rfind(talpo::usage_lines(), 0), 0u) << help;
    for (const talpo::OptionSpec& o : talpo::option_table()) {
        std::vector<std::string> names = {"--" + std::string(o.long_name)};
        if (o.short_name != 0) names.push_back(std::string("-") + o.short_name);
        for (const std::string& name : names) {
            EXPECT_TRUE(named(help, name)) << name << " in --help";
            EXPECT_NE(help.find(o.help), std::string::npos) << name << " in --help";
            EXPECT_TRUE(named(readme, name)) << name << " in README.md";
            // The manual writes each "-" as "\-".
            std::string escaped;
            for (const char c : name) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
            EXPECT_TRUE(named(manual, escaped)) << name << " in docs/talpo.1.in";
        }
    }
    // What --help promises beside the options.
    for (const char* named : {"TALPO.OUT", "-2", "-3", "TALPO_THREADS", "TALPO_PROGRESS", "Exit status", "talpo(1)"})
        EXPECT_NE(help.find(named), std::string::npos) << named;
}

TEST(Options, VersionPutsTheVersionFirstAndTheRevisionOnItsOwnLine) {
    EXPECT_EQ(talpo::version_text("talpo", "0.1", "0123456789ab"),
              "talpo 0.1\ngit revision 0123456789ab\nLicense: MIT\n");
    EXPECT_EQ(talpo::version_text("talpo", "0.1", ""), "talpo 0.1\nLicense: MIT\n");
}

}  // namespace
