// talpo-probe's line interface: one answer line per command line, in order.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::vector<std::string> run_probe(const std::vector<std::string>& commands) {
    const std::string probe = TALPO_PROBE;
    const auto input = std::filesystem::temp_directory_path() /
                       ("talpo-probe-test-" + std::to_string(::getpid()) + ".txt");
    {
        std::ofstream out(input, std::ios::binary);
        for (const std::string& c : commands) out << c << '\n';
    }
    const std::string command = std::string("'") + probe + "' < '" + input.string() + "'";
    std::vector<std::string> lines;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        std::string line;
        for (int c; (c = std::fgetc(p)) != EOF;) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += char(c);
            }
        }
        if (!line.empty()) lines.push_back(line + "<no line end>");
        ::pclose(p);
    }
    std::filesystem::remove(input);
    return lines;
}

TEST(Probe, AnswersEachLine) {
    const struct {
        const char* command;
        const char* answer;  // "error" stands for any line beginning with it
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
        {"format 3ff000000000000", "error"},
        {"exp 3ff000000000000g", "error"},
        {"frobnicate 1", "error"},
        {"", "error"},
        {"real", "error"},
        {"integer 1", "1"},  // still answering after the errors
    };
    std::vector<std::string> commands;
    for (const auto& c : cases) commands.push_back(c.command);
    const std::vector<std::string> answers = run_probe(commands);
    ASSERT_EQ(answers.size(), std::size(cases));
    for (size_t i = 0; i < answers.size(); ++i) {
        const std::string want = cases[i].answer;
        if (want == "error") {
            EXPECT_EQ(answers[i].rfind("error", 0), 0u) << cases[i].command << " -> " << answers[i];
        } else {
            EXPECT_EQ(answers[i], want) << cases[i].command;
        }
    }
}

}  // namespace
