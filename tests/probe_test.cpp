// talpo-probe's interfaces: one answer line per line of standard input, in
// order, or for the one computation on its command line; a usage line and
// status 2 for a line that is no command.
#include <gtest/gtest.h>

#include "test_support.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Runs all commands through one probe process by way of a temporary file and the shell, and
// returns its standard output split into lines. The exit status is dropped and standard error is
// not captured; probe() below returns both. The process id in the file name keeps test processes
// running at the same time apart.
std::vector<std::string> run_probe(const std::vector<std::string>& commands) {
    const std::string probe = TALPO_PROBE;
    const auto input = std::filesystem::temp_directory_path() /
                       ("talpo-probe-test-" + std::to_string(::getpid()) + ".txt");
    {
        // The inner block closes the stream, so the commands are flushed to the file before the
        // shell opens it.
        std::ofstream out(input, std::ios::binary);
        for (const std::string& c : commands) out << c << '\n';
    }
    const std::string command = std::string("'") + probe + "' < '" + input.string() + "'";
    std::vector<std::string> lines;
    // If the pipe cannot be opened the result stays empty, which the caller's count check reports.
    if (FILE* p = ::popen(command.c_str(), "r")) {
        std::string line;
        // An int, not a char, so that EOF stays distinct from every byte value.
        for (int c; (c = std::fgetc(p)) != EOF;) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += char(c);
            }
        }
        // A last line without its newline is marked, so it cannot equal an expected answer.
        if (!line.empty()) lines.push_back(line + "<no line end>");
        ::pclose(p);
    }
    std::filesystem::remove(input);
    return lines;
}

TEST(Probe, AnswersEachLine) {
    const struct {
        const char* command;
        const char* answer;
    } cases[] = {
        {"format c014924924924925", "      -5.1428571428571430"},
        {"format 8000000000000000", "       0.0000000000000000"},
        {"format 7ff8000000000000", "                      nan"},
        {"format 412e848000000000", "  1.0000000000000000D+006"},
        {"real -0.2222222222222172", "bfcc71c71c71c668"},
        {"real -0.0", "0000000000000000"},
        {"real 1.5D+02", "4062c00000000000"},
        {"real 1.5e", "IO-07"},
        {"real 1.5 ", "IO-07"},  // the blank belongs to the text
        {"real ", "IO-07"},
        {"real 1e309", "IO-38"},
        {"integer -2147483648", "-2147483648"},
        {"integer 007", "7"},
        {"integer 2147483648", "IO-37"},
        {"integer 7x", "IO-07"},
        {"exp 0000000000000000", "3ff0000000000000"},
        {"exp 4086300000000000", "KO-02"},  // 710
    };
    std::vector<std::string> commands;
    for (const auto& c : cases) commands.push_back(c.command);
    const std::vector<std::string> answers = run_probe(commands);
    // Answers are matched to commands by position alone, so a count that differs must end the test
    // before the loop indexes cases.
    ASSERT_EQ(answers.size(), std::size(cases));
    for (size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i], cases[i].answer) << cases[i].command;
    }
}

const std::string usage =
    "usage: talpo-probe [exp HEX | format HEX | real TEXT | integer TEXT], or such lines on standard input\n";

// Each argument is an argv element of its own, so "1.5 " keeps its trailing blank. The temporary
// directory lives until the run has returned.
talpo::test::ChildResult probe(const std::vector<std::string>& arguments, const std::string& input = "") {
    talpo::test::TempDir dir;
    talpo::test::Child c;
    c.argv = {TALPO_PROBE};
    c.argv.insert(c.argv.end(), arguments.begin(), arguments.end());
    c.dir = dir.path();
    c.input = input;
    return talpo::test::run(c);
}

TEST(Probe, AnswersTheComputationOnItsCommandLine) {
    const struct {
        std::vector<std::string> arguments;
        const char* answer;
    } cases[] = {
        {{"exp", "0000000000000000"}, "3ff0000000000000\n"},
        {{"format", "412e848000000000"}, "  1.0000000000000000D+006\n"},
        {{"real", "1.5D+02"}, "4062c00000000000\n"},
        {{"real", "1.5 "}, "IO-07\n"},  // the blank belongs to the text
        {{"integer", "007"}, "7\n"},
    };
    for (const auto& c : cases) {
        // Standard input is not read when the command line holds the computation.
        const talpo::test::ChildResult o = probe(c.arguments, "integer 1\n");
        EXPECT_EQ(o.status, 0) << c.arguments[0];
        // Had the input been answered too, an extra "1" line would show up here.
        EXPECT_EQ(o.out, c.answer) << c.arguments[0];
        EXPECT_EQ(o.err, "") << c.arguments[0];
    }
}

TEST(Probe, ALineThatIsNoCommandGetsTheUsageAndStatus2) {
    // The hex cases are one digit short (15) and 16 characters ending in a non-digit. A bare
    // "real" is no command, whereas "real " with its blank is one with an empty text and gets
    // IO-07 above.
    for (const std::string bad :
         {"format 3ff000000000000", "exp 3ff000000000000g", "frobnicate 1", "", "real", "exp", "--help"}) {
        // On standard input: the answers before it, then nothing more.
        talpo::test::ChildResult o = probe({}, "integer 1\n" + bad + "\ninteger 2\n");
        EXPECT_EQ(o.status, 2) << bad;
        // The missing "2" shows that the probe stops at the bad line instead of skipping it.
        EXPECT_EQ(o.out, "1\n") << bad;
        EXPECT_EQ(o.err, usage) << bad;
        // On the command line --help answers instead.
        if (bad.empty() || bad == "--help") continue;
        // On the command line, split at its blanks.
        std::vector<std::string> arguments;
        for (std::size_t at = 0; at <= bad.size();) {
            // For "exp" find gives npos, which min turns into 3; at becomes 4 and the loop ends.
            // Without min, npos + 1 would wrap to 0 and the loop would never end.
            const std::size_t blank = std::min(bad.find(' ', at), bad.size());
            arguments.push_back(bad.substr(at, blank - at));
            at = blank + 1;
        }
        o = probe(arguments);
        EXPECT_EQ(o.status, 2) << bad;
        EXPECT_EQ(o.out, "") << bad;
        EXPECT_EQ(o.err, usage) << bad;
    }
}

}  // namespace
