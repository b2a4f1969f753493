// The built program driven from a script: answers given on the command line,
// the table to a file named as given or to standard output, the exit status
// of every end, and bad arguments of every kind.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
namespace test = talpo::test;
using test::records;
using test::slurp;
using test::TempDir;

const char* program() {
    const char* p = std::getenv("TALPO_BIN");
    return p && *p ? p : TALPO_BIN;
}

const std::string first_prompt = " ENTER THE NUMBER OF POINTS BEYOND -6\r\n";
const std::string second_prompt = " enter 1 to produce Talpo(z), 0 to produce AiGauss\r\n";

test::Child child(const fs::path& dir, const std::vector<std::string>& arguments, const std::string& input = "") {
    test::Child c;
    c.argv = {program()};
    c.argv.insert(c.argv.end(), arguments.begin(), arguments.end());
    c.dir = dir;
    c.input = input;
    return c;
}

test::ChildResult run(const fs::path& dir, const std::vector<std::string>& arguments, const std::string& input = "") {
    return test::run(child(dir, arguments, input));
}

// The program with standard error on /dev/full, through the shell.
test::ChildResult run_error_full(const fs::path& dir, const std::vector<std::string>& arguments) {
    test::Child c = child(dir, arguments);
    c.argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>/dev/full", program()};
    c.argv.insert(c.argv.end(), arguments.begin(), arguments.end());
    return test::run(c);
}

std::string file_or_none(const fs::path& p) { return fs::exists(p) ? slurp(p) : "<none>"; }

std::string without(std::string text, const std::string& part) {
    for (std::size_t at; (at = text.find(part)) != std::string::npos;) text.erase(at, part.size());
    return text;
}

std::string shown(const std::vector<std::string>& arguments) {
    std::string s = "talpo";
    for (const std::string& a : arguments) s += " [" + a.substr(0, 40) + "]";
    return s;
}

// The dialogue answering N and M, and the same answers given as -n N -m M:
// the same file, the same report (with no prompt before it), status 1 in
// place of the dialogue's 0 when the run ends with a report.
TEST(Scripted, GivenAnswersWriteWhatTheDialogueWrites) {
    const std::string seventy = std::string(69, '0') + "3";
    // A console record holds 1024 characters; the rest of the line is dropped.
    const std::string overlong = std::string(1023, '0') + "12";
    const struct {
        std::string points, mode;
    } cases[] = {
        {"3", "1"},
        {"7", "1"},
        {"22", "0"},
        {"1", "7"},
        {"5", "-1"},
        {"-5", "1"},
        {"+7", "1"},
        {"  7", "1"},
        {"7 3", "1"},
        {"7,3", "0"},
        {"7/", "1"},
        {"2*4", "1"},
        {"3", ","},
        {"3", "/"},
        {seventy, "1"},
        {overlong, "1"},
        {"3", "3*"},
        {"1000", "1"},
        {"-0", "1"},
        // The dialogue's reports: KO-01 for no points (a null answer too), bad values.
        {"0", "1"},
        {",", "1"},
        {"/", "0"},
        {"x", "1"},
        {"3", "seven"},
        {"2147483648", "1"},
        {"-2147483649", "0"},
        {"7.0", "1"},
        {"T", "1"},
        {"3", "'1'"},
        {"3", "(1,2)"},
        {"0*7", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shown({"-n", c.points, "-m", c.mode}));
        TempDir asked, given;
        const test::ChildResult dialogue = run(asked.path(), {}, c.points + "\n" + c.mode + "\n");
        const test::ChildResult scripted = run(given.path(), {"-n", c.points, "-m", c.mode}, "not read\n");
        ASSERT_EQ(dialogue.status, 0);
        const std::string report = without(without(dialogue.out, first_prompt), second_prompt);
        EXPECT_EQ(scripted.out, report);
        EXPECT_EQ(scripted.err, "");
        EXPECT_EQ(scripted.status, report.empty() ? 0 : 1);
        EXPECT_EQ(file_or_none(given.file("TALPO.OUT")), file_or_none(asked.file("TALPO.OUT")));
    }
}

// With one answer given, the other is asked as the dialogue asks it; the
// given one is read where the dialogue would have read it.
TEST(Scripted, OneAnswerGivenTheOtherAsked) {
    TempDir reference;
    ASSERT_EQ(run(reference.path(), {}, "3\n1\n").status, 0);
    const std::string table = slurp(reference.file("TALPO.OUT"));
    const struct {
        std::vector<std::string> arguments;
        std::string input, out;
        int status;
    } cases[] = {
        {{"-n", "3"}, "1\n", second_prompt, 0},
        {{"--mode=1"}, "3\n", first_prompt, 0},
        {{"-o", "TALPO.OUT"}, "3\n1\n", first_prompt + second_prompt, 0},
        {{"-n", "3"}, "", second_prompt + "*ERR* IO-09 file operation failed: end of file\r\n", 1},
        // A bad value given ends the run before the other is asked.
        {{"-n", "x"}, "1\n", "*ERR* IO-07 invalid character or number in the input\r\n", 1},
        {{"-m", "x"}, "3\n", first_prompt + "*ERR* IO-07 invalid character or number in the input\r\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shown(c.arguments));
        TempDir dir;
        const test::ChildResult o = run(dir.path(), c.arguments, c.input);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.status, c.status);
        if (c.status == 0) {
            EXPECT_EQ(slurp(dir.file("TALPO.OUT")), table);
        }
    }
}

// -o -: standard output carries the table's bytes and nothing else; prompts
// and reports go to standard error.
TEST(Scripted, TheTableAloneOnStandardOutput) {
    TempDir dir;
    ASSERT_EQ(run(dir.path(), {}, "1000\n1\n").status, 0);
    const std::string table = slurp(dir.file("TALPO.OUT"));
    fs::remove(dir.file("TALPO.OUT"));

    test::ChildResult o = run(dir.path(), {"-n", "1000", "-m", "1", "-o", "-"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(o.out == table) << o.out.size() << " bytes";
    EXPECT_FALSE(fs::exists(dir.file("TALPO.OUT")));

    // Through gzip, as a script does it.
    test::Child c = child(dir.path(), {});
    c.argv = {"/bin/sh", "-c", "\"$0\" -n 1000 -m 1 -o - | gzip > t.gz && gzip -dc t.gz", program()};
    o = test::run(c);
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.out == table) << o.out.size() << " bytes";

    // An ordinary file behind standard output gets the same bytes.
    c = child(dir.path(), {"-n", "1000", "-m", "1", "-o", "-"});
    c.output = test::Child::Output::file;
    o = test::run(c);
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.out == table) << o.out.size() << " bytes";

    // A prompt for the answer not given, and a report, on standard error.
    ASSERT_EQ(run(dir.path(), {}, "3\n1\n").status, 0);
    o = run(dir.path(), {"-n", "3", "-o", "-"}, "1\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, second_prompt);
    EXPECT_EQ(o.out, slurp(dir.file("TALPO.OUT")));
    o = run(dir.path(), {"-n", "0", "-m", "1", "-o", "-"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, table.substr(0, 77));
    EXPECT_EQ(o.err, "*ERR* KO-01 floating-point division by zero\r\n");
}

// -o FILE is the path exactly as given: no variable replaces it, no blank is
// trimmed, no wildcard rule; what the table file's rules say of a file stays.
TEST(Scripted, TheOutputFileIsThePathAsGiven) {
    TempDir reference;
    ASSERT_EQ(run(reference.path(), {}, "3\n1\n").status, 0);
    const std::string table = slurp(reference.file("TALPO.OUT"));
    for (const std::string name : {" t.out", "a*b?", "TALPO.OUT", "talpo.out "}) {
        SCOPED_TRACE("[" + name + "]");
        TempDir dir;
        test::Child c = child(dir.path(), {"-n", "3", "-m", "1", "-o", name});
        c.env = {{"TALPO.OUT", "elsewhere"}, {name, "elsewhere"}};
        const test::ChildResult o = test::run(c);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(file_or_none(dir.file(name)), table);
        EXPECT_FALSE(fs::exists(dir.file("elsewhere")));
    }
    TempDir dir;
    // An older, longer table is cut after the first new record.
    ASSERT_EQ(run(dir.path(), {"-n", "40", "-m", "1", "-o", "t.out"}).status, 0);
    ASSERT_EQ(run(dir.path(), {"-n", "3", "-m", "1", "-o", "t.out"}).status, 0);
    EXPECT_EQ(slurp(dir.file("t.out")), table);
    // A read-only file is left as it was.
    test::spit(dir.file("ro.out"), "old\r\n");
    fs::permissions(dir.file("ro.out"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const test::ChildResult o = run(dir.path(), {"-n", "3", "-m", "1", "-o", "ro.out"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "*ERR* IO-30 read or write not allowed on this channel (the file is read-only or write-only)\r\n");
    EXPECT_EQ(slurp(dir.file("ro.out")), "old\r\n");
}

// A file-size limit cuts the table: whole records in the file, the report,
// and status 1, not success.
TEST(Scripted, AFailedWriteLeavesWholeRecordsAndStatus1) {
    TempDir reference;
    ASSERT_EQ(run(reference.path(), {}, "2000\n1\n").status, 0);
    const std::string table = slurp(reference.file("TALPO.OUT"));
    const std::string line = "*ERR* IO-09 file operation failed: File too large\r\n";
    // The file named, and standard output on a file, new or appended to:
    // what stood there before is kept, and the table's records after it are whole.
    const struct {
        const char* command;
        std::string before;
        bool reports_on_error;
    } cases[] = {
        {"-o t.out", "", false},
        {"-o - > t.out", "", true},
        {"-o - >> t.out", "kept\r\n", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.command);
        TempDir dir;
        if (!k.before.empty()) test::spit(dir.file("t.out"), k.before);
        test::Child c = child(dir.path(), {});
        c.argv = {"/bin/sh", "-c", std::string("ulimit -f 100 && exec \"$0\" -n 2000 -m 1 ") + k.command, program()};
        const test::ChildResult o = test::run(c);
        EXPECT_EQ(o.end_signal, 0);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(k.reports_on_error ? o.err : o.out, line + line);
        const std::string bytes = slurp(dir.file("t.out"));
        ASSERT_EQ(bytes.compare(0, k.before.size(), k.before), 0);
        EXPECT_EQ(bytes.size() - k.before.size(), (51200 - k.before.size()) / 77 * 77);
        EXPECT_EQ(table.compare(0, bytes.size() - k.before.size(), bytes, k.before.size()), 0);
    }
}

// An interrupt while the table goes to standard output ends the run with
// KO-05 on standard error, status 1, and whole records on standard output.
TEST(Scripted, AnInterruptOnStandardOutputLeavesWholeRecords) {
    TempDir dir;
    test::Child c = child(dir.path(), {"-n", "400000", "-m", "1", "-o", "-"});
    c.output = test::Child::Output::file;
    c.env = {{"TALPO_THREADS", "1"}};
    test::Started s = test::start(c);
    // Once the table has begun: before that, a signal ends it as any process.
    const auto wait_until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < wait_until &&
           (!fs::exists(dir.file("stdout")) || fs::file_size(dir.file("stdout")) == 0))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(s.pid, SIGINT);
    const test::ChildResult o = test::finish(s);
    ASSERT_EQ(o.end_signal, 0);
    EXPECT_EQ(o.out.size() % 77, 0u);
    if (o.status == 0) {
        EXPECT_EQ(o.out.size(), 400001u * 77);  // it had ended before the signal came
    } else {
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "*ERR* KO-05 interrupted by the user\r\n");
        EXPECT_LT(o.out.size(), 400001u * 77);
    }
}

// Every bad argument ends in one clear line, or in the dialogue's own report,
// with its status; none crashes and none tells a partial table as success.
TEST(Scripted, BadArgumentsEndInOneLine) {
    const struct {
        std::vector<std::string> arguments;
        test::Child::Output output;
        int status;
        std::string out, err;
    } cases[] = {
        {{"-n"}, {}, 2, "", "talpo: option '-n' needs a value\n"},
        {{"--points"}, {}, 2, "", "talpo: option '--points' needs a value\n"},
        {{"-n", "3", "-m"}, {}, 2, "", "talpo: option '-m' needs a value\n"},
        {{"-n", "3", "-m", "1", "-o"}, {}, 2, "", "talpo: option '-o' needs a value\n"},
        {{"--output"}, {}, 2, "", "talpo: option '--output' needs a value\n"},
        {{"-n", "3", "-n", "3"}, {}, 2, "", "talpo: option '-n' given twice\n"},
        {{"-m", "1", "--mode", "1"}, {}, 2, "", "talpo: option '--mode' given twice\n"},
        {{"-o", "a", "--output=a"}, {}, 2, "", "talpo: option '--output' given twice\n"},
        {{"--check"}, {}, 2, "", "talpo: --check needs at least one FILE\n"},
        {{"--json"}, {}, 2, "", "talpo: option '--json' goes with --check only\n"},
        {{"-n", "3", "-m", "1", "3"}, {}, 2, "", "talpo: unexpected argument '3'\n"},
        // Empty values: read as an empty answer line is, or no such file.
        {{"-n", "", "-m", "1"}, {}, 1, "*ERR* IO-09 file operation failed: end of file\r\n", ""},
        {{"-n", "3", "-m", ""}, {}, 1, "*ERR* IO-09 file operation failed: end of file\r\n", ""},
        {{"-n", "3", "-m", "1", "-o", ""},
         {},
         1,
         "*ERR* IO-09 file operation failed: No such file or directory\r\n",
         ""},
        // Values of the wrong kind: the dialogue's reports.
        {{"-n", "x", "-m", "1"}, {}, 1, "*ERR* IO-07 invalid character or number in the input\r\n", ""},
        {{"-n", "2147483648", "-m", "1"}, {}, 1, "*ERR* IO-37 integer value out of range in the input\r\n", ""},
        {{"-n", "3.5", "-m", "1"}, {}, 1, "*ERR* IO-07 invalid character or number in the input\r\n", ""},
        // Targets that cannot be written.
        {{"-n", "3", "-m", "1", "-o", "."}, {}, 1, "*ERR* IO-09 file operation failed: Permission denied\r\n", ""},
        {{"-n", "3", "-m", "1", "-o", "missing/t.out"},
         {},
         1,
         "*ERR* IO-09 file operation failed: No such file or directory\r\n",
         ""},
        {{"-n", "3", "-m", "1", "-o", "-"},
         test::Child::Output::closed,
         1,
         "",
         "*ERR* IO-09 file operation failed: standard output is not open\r\n"},
        {{"-n", "3", "-m", "1", "-o", "-"},
         test::Child::Output::full,
         1,
         "",
         "*ERR* IO-09 file operation failed: No space left on device\r\n"},
        {{"-n", "100000", "-m", "0", "-o", "-"},
         test::Child::Output::full,
         1,
         "",
         "*ERR* IO-09 file operation failed: No space left on device\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shown(c.arguments));
        TempDir dir;
        test::Child ch = child(dir.path(), c.arguments);
        ch.output = c.output;
        const test::ChildResult o = test::run(ch);
        EXPECT_EQ(o.end_signal, 0);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, c.status == 2 ? c.err + "Try 'talpo --help'.\n" : c.err);
        if (c.status == 2) {
            EXPECT_FALSE(fs::exists(dir.file("TALPO.OUT")));
        }
    }
}

// Each action's status when what it writes cannot be written: never 0 for
// output lost, and 2 stays 2.
TEST(Scripted, StatusWhenTheOutputCannotBeWritten) {
    TempDir dir;
    ASSERT_EQ(run(dir.path(), {"-n", "3", "-m", "1"}).status, 0);
    const struct {
        std::vector<std::string> arguments;
        int status;
    } to_full_output[] = {
        {{"--help"}, 1},
        {{"-h"}, 1},
        {{"--version"}, 1},
        {{"-n", "3", "-m", "1", "-o", "-"}, 1},
        {{"-n", "x", "-m", "1"}, 1},                 // the report lost, then told on standard error
        {{"-n", "3", "-m", "1", "-o", "t.out"}, 0},  // nothing to write there
        {{"--check", "TALPO.OUT"}, 2},
        {{"--bogus"}, 2},
    };
    for (const auto& c : to_full_output) {
        SCOPED_TRACE(shown(c.arguments) + " > /dev/full");
        test::Child ch = child(dir.path(), c.arguments);
        ch.output = test::Child::Output::full;
        EXPECT_EQ(test::run(ch).status, c.status);
    }
    const struct {
        std::vector<std::string> arguments;
        int status;
    } to_full_error[] = {
        {{"--bogus"}, 2},
        {{"--help"}, 0},  // its output is standard output's
        {{"-n", "0", "-m", "1", "-o", "-"}, 1},
    };
    for (const auto& c : to_full_error) {
        SCOPED_TRACE(shown(c.arguments) + " 2> /dev/full");
        EXPECT_EQ(run_error_full(dir.path(), c.arguments).status, c.status);
    }
}

// talpo-probe answers --help and --version on standard output.
TEST(Scripted, TheProbeAnswersHelpAndVersion) {
    TempDir dir;
    for (const char* option : {"--help", "--version"}) {
        test::Child c;
        c.argv = {TALPO_PROBE, option};
        c.dir = dir.path();
        c.input = "";
        const test::ChildResult o = test::run(c);
        EXPECT_EQ(o.status, 0) << option;
        EXPECT_EQ(o.err, "") << option;
        EXPECT_EQ(
            o.out.rfind(std::string(option) == "--help" ? "usage: talpo-probe " : "talpo-probe " TALPO_VERSION "\n", 0),
            0u)
            << o.out;
    }
}

}  // namespace
