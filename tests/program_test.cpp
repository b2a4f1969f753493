// End to end: the built program in a temporary directory, its answers on
// standard input (a pipe or a pseudo-terminal), its file and output compared
// byte for byte.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
namespace test = talpo::test;
using test::records;
using test::slurp;
using test::TempDir;

using test::program;

// Runs the program in dir with input on a pipe as standard input.
test::ChildResult run(const fs::path& dir, const std::string& input, const std::vector<std::string>& arguments = {}) {
    // The program's own path comes first and the arguments follow in their order; with none given,
    // the program runs its dialogue and takes its answers from input.
    test::Child c;
    c.argv = {program()};
    c.argv.insert(c.argv.end(), arguments.begin(), arguments.end());
    c.dir = dir;
    c.input = input;
    return test::run(c);
}

// The three values of a table record, read back by the C library; only for
// comparing to a given number of digits.
std::vector<double> values(const std::string& record) {
    // Fields are cut by column, 25 characters each, so a 75-character record gives three values.
    // The loop stops before a field that would run past the end: a 60-character record would give
    // two.
    std::vector<double> v;
    for (size_t col = 0; col + 25 <= record.size(); col += 25) {
        std::string field = record.substr(col, 25);
        // strtod knows no D exponent: it would stop at the letter and read 4.6388283900269200D-017
        // as about 4.64. With an E in its place the whole number is read.
        for (char& c : field)
            if (c == 'D') c = 'E';
        v.push_back(std::strtod(field.c_str(), nullptr));
    }
    return v;
}

// One digit before the point and twelve after it. Comparing these texts makes rounding the only
// tolerance: 0.0463882839002692 and 0.04638828390027 both become 4.638828390027e-02.
std::string digits13(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.12e", v);
    return buf;
}

// All that a run without a report puts on standard output when its answers come from a pipe. Tests
// compare with it whole, or cut it off the front to reach the report.
const std::string prompts =
    " ENTER THE NUMBER OF POINTS BEYOND -6\r\n"
    " enter 1 to produce Talpo(z), 0 to produce AiGauss\r\n";

TEST(Program, ThreePointsScaledIsExactToTheByte) {
    TempDir dir;
    test::ChildResult o = run(dir.path(), "3\n1\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, prompts);
    EXPECT_EQ(o.err, "");
    // Three points make four records, since the start at -6 has a record of its own; the step is
    // 6/3 = 2. Each record is three fields of 25 characters and CR LF, 77 bytes, and a value
    // changes to the D form where it is very small or large.
    EXPECT_EQ(slurp(dir.file("TALPO.OUT")),
              "      -6.0000000000000000       0.0463882839002692  4.6388283900269200D-017\r\n"
              "      -4.0000000000000000       0.0684821598313308  8.8861105205078700D+006\r\n"
              "      -2.0000000000000000       0.1276977539467603      54.5981500331442400\r\n"
              "       0.0000000000000000       0.4999999903842093       1.0000000000000000\r\n");
}

TEST(Program, SevenPointsEndBesideZero) {
    TempDir dir;
    test::ChildResult o = run(dir.path(), "7\n1\n");
    ASSERT_EQ(o.status, 0);
    std::vector<std::string> lines = records(slurp(dir.file("TALPO.OUT")));
    ASSERT_EQ(lines.size(), 8u);
    // The step of 6/7 has no exact binary form, so the last point lands at about 2.2E-16 and not
    // at zero. A tidy 0 in this record would mean that the grid is computed in another way.
    EXPECT_EQ(lines.back(),
              "  2.2204460492503130D-016       0.5000000000004314       1.0000000000000000");
    // The grid after each point's rounding through its text.
    const char* grid[] = {"-5.1428571428571430", "-4.2857142857142860", "-3.4285714285714280",
                          "-2.5714285714285710", "-1.7142857142857140", "-0.8571428571428569"};
    // The first record is the start at -6, so grid[i] belongs to lines[i + 1]; the last record has
    // been compared whole above.
    for (size_t i = 0; i < 6; ++i) {
        const std::string text = grid[i];
        // The number stands at the right of its 25 columns: a text of 19 characters has 6 blanks
        // before it.
        EXPECT_EQ(lines[i + 1].substr(0, 25), std::string(25 - text.size(), ' ') + text) << i;
    }
}

// The rows stand in the order of the file, and their number is also the number of records
// expected, one more than the point count.
struct Listed {
    const char* answers;
    std::vector<std::vector<const char*>> rows;  // per record: values given to 13 digits, "" = not listed
};

TEST(Program, ListedValuesToThirteenDigits) {
    // The two modes can be read against each other. For 3 points at -4, the scaled
    // 0.06848215983133 divided by the unscaled 7.706651821771e-09 gives the scaled record's third
    // value, 8886110.520508. The record at -6 does not follow this: its second value is the same
    // in both modes.
    const Listed cases[] = {
        {"1\n1\n", {{"-6", "0.04638828390027", "4.638828390027e-17"}, {"0", "0.500297375747", "1"}}},
        {"1\n0\n", {{"-6", "0.04638828390027", "1.075986835625e-32"}, {"0", "0.500297375747", ""}}},
        {"2\n1\n",
         {{"-6", "0.04638828390027", ""}, {"-3", "0.08947166155705", ""}, {"0", "0.4999933272047", "1"}}},
        {"3\n1\n",
         {{"-6", "0.04638828390027", "4.638828390027e-17"},
          {"-4", "0.06848215983133", "8886110.520508"},
          {"-2", "0.1276977539468", "54.59815003314"},
          {"0", "0.4999999903842", "1"}}},
        {"3\n0\n",
         {{"-6", "0.04638828390027", "1.075986835625e-32"},
          {"-4", "7.706651821771e-09", ""},
          {"-2", "0.002338865948191", ""},
          {"0", "0.4999999903842", ""}}},
    };
    for (const Listed& c : cases) {
        TempDir dir;
        test::ChildResult o = run(dir.path(), c.answers);
        ASSERT_EQ(o.status, 0) << c.answers;
        std::vector<std::string> lines = records(slurp(dir.file("TALPO.OUT")));
        // This has to stop the case on a mismatch, because the loop below indexes c.rows by the
        // record's number.
        ASSERT_EQ(lines.size(), c.rows.size()) << c.answers;
        for (size_t r = 0; r < lines.size(); ++r) {
            // 75 characters without the CR LF, which is what makes values() find three fields for
            // the loop below.
            EXPECT_EQ(lines[r].size(), 75u);
            std::vector<double> v = values(lines[r]);
            for (size_t k = 0; k < 3; ++k) {
                if (*c.rows[r][k] == '\0') continue;
                // Both sides go through strtod and the same format, so only the numbers count:
                // 8.8861105205078700D+006 in the file matches 8886110.520508 in the list.
                EXPECT_EQ(digits13(v[k]), digits13(std::strtod(c.rows[r][k], nullptr)))
                    << c.answers << " record " << r << " value " << k;
            }
        }
    }
}

TEST(Program, EveryModeOtherThanOneGivesTheUnscaledTable) {
    TempDir reference;
    // The table to compare with comes from the program itself, so this test ties the modes to each
    // other and leaves the numbers to the tests above.
    ASSERT_EQ(run(reference.path(), "5\n0\n").status, 0);
    const std::string expected = slurp(reference.file("TALPO.OUT"));
    // The answer 00 is a zero spelled otherwise, and a lone comma gives no number at all; neither
    // may be taken for mode 1 or refused.
    for (const char* mode : {"2\n", "-1\n", "00\n", ",\n"}) {
        TempDir dir;
        ASSERT_EQ(run(dir.path(), std::string("5\n") + mode).status, 0) << mode;
        EXPECT_EQ(slurp(dir.file("TALPO.OUT")), expected) << mode;
    }
    // In the unscaled table the third column is the running error estimate,
    // which starts at the first record's allowance and grows with each panel.
    std::vector<std::string> lines = records(expected);
    ASSERT_EQ(lines.size(), 6u);
    // Each third value is compared with the one just before it, so an estimate that stood still
    // for a single panel is noticed.
    double previous = values(lines[0])[2];
    for (size_t r = 1; r < lines.size(); ++r) {
        double e = values(lines[r])[2];
        EXPECT_NE(e, previous) << r;
        previous = e;
    }
}

TEST(Program, PointCountZeroWritesTheFirstRecordThenKO01) {
    // A comma or a slash in place of the first answer counts as a point count of 0, the same as a
    // typed 0.
    for (const char* answers : {"0\n1\n", ",\n1\n", "/\n0\n"}) {
        TempDir dir;
        test::ChildResult o = run(dir.path(), answers);
        EXPECT_EQ(o.status, 0);
        // The test must stop here if the prompts are not there in full: with an output shorter
        // than them, the substr below would throw.
        ASSERT_EQ(o.out.compare(0, prompts.size(), prompts), 0) << o.out;
        std::vector<std::string> report = records(o.out.substr(prompts.size()));
        ASSERT_EQ(report.size(), 1u) << o.out;
        // A search from position 0 that returns 0 means "begins with". The code is fixed here and
        // the words after it are left free.
        EXPECT_EQ(report[0].rfind("*ERR* KO-01 ", 0), 0u) << report[0];
        std::vector<std::string> lines = records(slurp(dir.file("TALPO.OUT")));
        ASSERT_EQ(lines.size(), 1u) << answers;
        EXPECT_EQ(lines[0].substr(0, 25), "      -6.0000000000000000");
    }
}

TEST(Program, NegativePointCountWritesTheFirstRecordAndEndsNormally) {
    TempDir dir;
    test::ChildResult o = run(dir.path(), "-5\n1\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, prompts);
    // Unlike a count of 0, a negative one brings no report. The single record has the same bytes
    // as the first record of the scaled table for 3 points, since it does not depend on the count.
    EXPECT_EQ(slurp(dir.file("TALPO.OUT")),
              "      -6.0000000000000000       0.0463882839002692  4.6388283900269200D-017\r\n");
}

TEST(Program, ALongerOldTableIsReplacedWhole) {
    TempDir dir;
    // 41 records first, then 4. If the old file were written over without being cut, its tail
    // would remain and the count below would be larger than 4.
    ASSERT_EQ(run(dir.path(), "40\n1\n").status, 0);
    ASSERT_EQ(run(dir.path(), "3\n1\n").status, 0);
    EXPECT_EQ(records(slurp(dir.file("TALPO.OUT"))).size(), 4u);
}

TEST(Program, BadAnswerOrEndOfInputLeavesTheFileAlone) {
    struct Case {
        const char* answers;
        const char* code;
    };
    // The failure falls on the first answer in some cases and on the second in others, both for a
    // wrong text and for the end of the input. 2147483648 is one more than a signed 32-bit integer
    // holds, and 7.0 is refused although its value is whole.
    const Case cases[] = {
        {"x\n", "*ERR* IO-07 "},     {"3\nseven\n", "*ERR* IO-07 "}, {"", "*ERR* IO-09 "},
        {"3\n", "*ERR* IO-09 "},     {"T\n", "*ERR* IO-11 "},       {"2147483648\n", "*ERR* IO-37 "},
        {"7.0\n1\n", "*ERR* IO-07 "},
    };
    for (const Case& c : cases) {
        // With an old table its bytes must stay, and without one no file may appear. Together
        // these mean that the file must not be created or cut before both answers have been
        // accepted.
        for (bool existing : {false, true}) {
            TempDir dir;
            const std::string old = "an old table\r\n";
            if (existing) std::ofstream(dir.file("TALPO.OUT"), std::ios::binary) << old;
            test::ChildResult o = run(dir.path(), c.answers);
            EXPECT_EQ(o.status, 0);
            std::vector<std::string> lines = records(o.out);
            ASSERT_FALSE(lines.empty()) << c.answers;
            // The prompts come before the report, so the report is the last line, however many
            // prompts the run reached.
            EXPECT_EQ(lines.back().rfind(c.code, 0), 0u) << c.answers << ": " << lines.back();
            if (existing)
                EXPECT_EQ(slurp(dir.file("TALPO.OUT")), old) << c.answers;
            else
                EXPECT_FALSE(fs::exists(dir.file("TALPO.OUT"))) << c.answers;
        }
    }
}

// The usage as the program gives it: the lines --help begins with.
std::string usage_lines() {
    TempDir dir;
    const test::ChildResult o = run(dir.path(), "", {"--help"});
    // The cut keeps the first of the two line feeds, so the usage ends in one. If the help had no
    // blank line, npos + 1 would wrap to 0 and the result would be empty, which the caller's check
    // for "usage: talpo " catches.
    return o.out.substr(0, o.out.find("\n\n") + 1);
}

TEST(Program, HelpVersionAndWrongArguments) {
    const std::string usage = usage_lines();
    EXPECT_EQ(usage.rfind("usage: talpo ", 0), 0u) << usage;
    for (const char* help : {"--help", "-h"}) {
        TempDir dir;
        // The answers are supplied even here: a run that went on into the dialogue would find them
        // and write a table, and the check for the file would show it.
        test::ChildResult o = run(dir.path(), "3\n1\n", {help});
        EXPECT_EQ(o.status, 0) << help;
        EXPECT_EQ(o.out.rfind(usage + "\n", 0), 0u) << help << ": " << o.out;
        EXPECT_NE(o.out.find("--check"), std::string::npos);
        EXPECT_TRUE(o.out.ends_with("\nThe whole story: talpo(1), man talpo.\n")) << help << ": " << o.out;
        EXPECT_EQ(o.err, "");
        EXPECT_FALSE(fs::exists(dir.file("TALPO.OUT")));
    }
    {
        // The version first, the revision on a line of its own, the licence last.
        TempDir dir;
        test::ChildResult o = run(dir.path(), "3\n1\n", {"--version"});
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out.rfind("talpo " TALPO_VERSION "\n", 0), 0u) << o.out;
        const std::vector<std::string> lines = records(o.out);  // one "line", ending in LF alone
        ASSERT_EQ(lines.size(), 1u) << o.out;
        EXPECT_EQ(o.out.back(), '\n');
        // Two lines are the version and the licence; a third is there only when the program knows
        // its revision, and then it must be the line for it.
        const std::size_t count = static_cast<std::size_t>(std::count(o.out.begin(), o.out.end(), '\n'));
        EXPECT_TRUE(count == 2 || count == 3) << o.out;
        if (count == 3) {
            EXPECT_NE(o.out.find("\ngit revision "), std::string::npos) << o.out;
        }
        EXPECT_NE(o.out.find("\nLicense: "), std::string::npos) << o.out;
        EXPECT_EQ(o.err, "");
    }
    // Unknown options, an empty argument, stray operands, and --check with no name, an empty name
    // or given twice. After "--" nothing is an option any more, so the --help there is an operand
    // and must not bring the help.
    const std::vector<std::vector<std::string>> wrong = {
        {"--bogus"},
        {"-x"},
        {""},
        {"3"},
        {"3", "1"},
        {"--check"},
        {"--check="},
        {"--check", ""},
        {"--check", "a", "--check", "b"},
        {"TALPO.OUT", "-n", "3"},
        {"--", "--help"},
        {"--points"},
    };
    for (const std::vector<std::string>& arguments : wrong) {
        TempDir dir;
        test::ChildResult o = run(dir.path(), "3\n1\n", arguments);
        const std::string shown = arguments[0] + (arguments.size() > 1 ? " " + arguments[1] : "");
        EXPECT_EQ(o.status, 2) << shown;
        EXPECT_EQ(o.out, "") << shown;
        EXPECT_EQ(o.err.rfind("talpo: ", 0), 0u) << shown << ": " << o.err;
        const std::string pointer = "\nTry 'talpo --help'.\n";
        // The size is checked first because the subtraction below is unsigned and would wrap for a
        // shorter text. The first line feed must then be the one that begins the pointer, so the
        // message before it is exactly one line.
        ASSERT_GE(o.err.size(), pointer.size()) << shown;
        EXPECT_EQ(o.err.find('\n'), o.err.size() - pointer.size()) << shown << ": " << o.err;
        EXPECT_FALSE(fs::exists(dir.file("TALPO.OUT"))) << shown;
    }
    TempDir dir;
    // One message is compared in full; for the others only the frame around the words is fixed.
    EXPECT_EQ(run(dir.path(), "", {"--bogus"}).err, "talpo: unrecognized option '--bogus'\nTry 'talpo --help'.\n");
}

// The tables the program writes, checked by the same program: the verdict,
// its status, and the file left as it was.
TEST(Program, CheckTellsTheTablesItWritesAndWhereOthersDiffer) {
    struct Written {
        const char* answers;
        std::string verdict;
    };
    const std::string scaled = "scaled (mode 1, Talpo(z))", unscaled = "unscaled (mode 0, AiGauss)";
    // The order matters: further down, tables are taken by their place in this list, 0 for 3
    // points, 1 for 5, 3 for 1000 and 5 for 70000.
    const Written whole[] = {
        {"3\n1\n", "a whole table of 3 points (4 records), " + scaled},
        {"5\n0\n", "a whole table of 5 points (6 records), " + unscaled},
        {"1\n7\n", "a whole table of 1 point (2 records), " + unscaled},
        {"1000\n1\n", "a whole table of 1000 points (1001 records), " + scaled},
        {"-4\n1\n", "a whole table of 0 points (the one record that a point count of 0 or less writes), " + scaled},
        // Made, and checked, on one thread a processor.
        {"70000\n0\n", "a whole table of 70000 points (70001 records), " + unscaled},
    };
    TempDir dir;
    std::vector<std::string> tables;
    for (const Written& w : whole) {
        ASSERT_EQ(run(dir.path(), w.answers).status, 0) << w.answers;
        // Each run replaces the same TALPO.OUT, so the bytes are kept here, both to show that the
        // check leaves the file alone and to build the damaged tables from.
        tables.push_back(slurp(dir.file("TALPO.OUT")));
        const test::ChildResult o = run(dir.path(), "", {"--check", "TALPO.OUT"});
        EXPECT_EQ(o.status, 0) << w.answers;
        EXPECT_EQ(o.out, "TALPO.OUT: " + w.verdict + "\n");
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(slurp(dir.file("TALPO.OUT")), tables.back());
    }
    const std::string& thousand = tables[3];
    std::string changed = thousand;
    // Record 500 starts at 499 * 77, and offset 40 in it is column 41, inside the second field
    // (columns 26 to 50). Choosing 6 where a 5 stands, and 5 otherwise, makes sure that the byte
    // really changes.
    changed[499 * 77 + 40] = changed[499 * 77 + 40] == '5' ? '6' : '5';
    // The verdict quotes the whole field of 25 characters around the difference, not just the one
    // character.
    const std::string field = thousand.substr(499 * 77 + 25, 25), found = changed.substr(499 * 77 + 25, 25);
    std::string large = tables[5];
    // Offset 59 of record 50000 is column 60, in the third field, which starts at offset 50.
    large[49999 * 77 + 59] = large[49999 * 77 + 59] == '5' ? '6' : '5';
    std::string lf_only, binary;
    for (char c : thousand)
        if (c != '\r') lf_only += c;
    // Every byte value once, in order. The line feed is value 10, so the ten bytes 0 to 9 come
    // before it, hence the "10 characters" in the message expected below.
    for (int c = 0; c < 256; ++c) binary += static_cast<char>(c);
    fs::create_directory(dir.file("sub"));
    test::spit(dir.file("empty"), "");
    // A link to itself, which can never be resolved; the next one points to a name that does not
    // exist.
    fs::create_symlink("loop", dir.file("loop"));
    fs::create_symlink("nowhere", dir.file("dangling"));
    struct Case {
        const char* name;
        std::string bytes;  // none: the name is given as it is
        int status;
        std::string out, err;
    };
    // A verdict goes to standard output with status 0 for a whole table and 1 for any other;
    // trouble goes to standard error with status 2. In "two" the 5-point table fills records 1 to
    // 6, so record 7 is the first one too many. "empty/table" uses a plain file as a directory. A
    // name with control characters must be shown escaped, so that it cannot act on the terminal.
    const Case cases[] = {
        {"prefix", thousand.substr(0, 10 * 77), 1,
         "prefix: a prefix of the table of 1000 points: 10 of its 1001 records, " + scaled + "\n", ""},
        {"cut", thousand.substr(0, 10 * 77 + 5), 1,
         "cut: a prefix of the table of 1000 points cut inside a record: 10 of its 1001 records and 5 bytes of the "
         "next, " +
             scaled + "\n",
         ""},
        {"changed", changed, 1,
         "changed: differs from the table of 1000 points, " + scaled + ", at record 500, column 41: expected \"" +
             field + "\", found \"" + found + "\"\n",
         ""},
        {"large", large, 1,
         "large: differs from the table of 70000 points, " + unscaled + ", at record 50000, column 60: expected \"" +
             tables[5].substr(49999 * 77 + 50, 25) + "\", found \"" + large.substr(49999 * 77 + 50, 25) + "\"\n",
         ""},
        {"two", tables[1] + tables[0], 1,
         "two: differs from the table of 5 points, " + unscaled +
             ", at record 7: the table has only 6 records, the "
             "file goes on\n",
         ""},
        {"missing", {}, 2, "", "talpo: missing: cannot be read: No such file or directory\n"},
        {"sub", {}, 2, "", "talpo: sub: is a directory, not a table\n"},
        {"loop", {}, 2, "", "talpo: loop: cannot be read: Too many levels of symbolic links\n"},
        {"dangling", {}, 2, "", "talpo: dangling: cannot be read: No such file or directory\n"},
        {"empty/table", {}, 2, "", "talpo: empty/table: cannot be read: Not a directory\n"},
        {"new\nline \x1b[2J", thousand.substr(0, 77), 0,
         "new\\x0aline \\x1b[2J: a whole table of 0 points (the one record that a point count of 0 or less "
         "writes), " +
             scaled + "\n",
         ""},
        {"empty", {}, 2, "", "talpo: empty: no table: the file is empty\n"},
        {"lf", lf_only, 2, "",
         "talpo: lf: no table: record 1 is 75 characters ending in LF alone; a record is 75 characters and CR LF\n"},
        {"binary", binary, 2, "",
         "talpo: binary: no table: record 1 is 10 characters ending in LF alone; a record is 75 characters and CR "
         "LF\n"},
    };
    for (const Case& c : cases) {
        // Writing is skipped for cases without bytes, so that "missing" stays missing and the
        // directory, the links and the empty file made above are not disturbed.
        if (!c.bytes.empty()) test::spit(dir.file(c.name), c.bytes);
        const test::ChildResult o = run(dir.path(), "", {"--check", c.name});
        EXPECT_EQ(o.status, c.status) << c.name;
        EXPECT_EQ(o.out, c.out) << c.name;
        EXPECT_EQ(o.err, c.err) << c.name;
    }
}

// A FIFO fed by a writer, and standard input, are read once, front to back,
// and told as a file with the same bytes: the verdict of each kind.
TEST(Program, CheckTellsAFifoAndStandardInputAsAFileWithTheSameBytes) {
    TempDir dir;
    ASSERT_EQ(run(dir.path(), "1000\n1\n").status, 0);
    const std::string table = slurp(dir.file("TALPO.OUT"));
    std::string first_step = table, later = table, lf_only;
    // Offset 97 is 20 characters into record 2, which begins at 77, and so lies in its first
    // field.
    first_step[97] = first_step[97] == '9' ? '8' : '9';  // record 2's grid point: the record count names the table
    // Record 701, column 61: the third field of a record well behind the first ones, after many
    // have already been found right.
    later[700 * 77 + 60] = later[700 * 77 + 60] == '1' ? '2' : '1';
    for (const char c : table)
        if (c != '\r') lf_only += c;
    const struct {
        const char* what;
        std::string bytes;
        int status;
    } cases[] = {
        {"whole", table, 0},
        {"prefix", table.substr(0, 300 * 77), 1},
        {"cut inside a record", table.substr(0, 300 * 77 + 40), 1},
        {"differs in record 2", first_step, 1},
        {"differs later", later, 1},
        {"a record too many", table + table.substr(77, 77), 1},
        {"no table", lf_only, 2},
        {"empty", "", 2},
    };
    // The program may stop reading before the writer has finished. The signal's default action
    // would then end the test process itself; ignored, it leaves write to fail, and the loop below
    // breaks off.
    signal(SIGPIPE, SIG_IGN);
    for (const auto& c : cases) {
        // The verdict on a plain file with these bytes is the measure for the other two ways in.
        test::spit(dir.file("f"), c.bytes);
        const test::ChildResult file = run(dir.path(), "", {"--check", "f"});
        ASSERT_EQ(file.status, c.status) << c.what << ": " << file.out << file.err;
        // The same words after the name, which is one character in each.
        const auto same = [&](const test::ChildResult& o, const char* how) {
            EXPECT_EQ(o.status, file.status) << c.what << " " << how;
            EXPECT_FALSE(o.timed_out) << c.what << " " << how;
            // The names are f, - and p, and a verdict begins with the name, so one character is
            // dropped. The test for an empty text comes first because one character cannot be cut
            // from nothing.
            EXPECT_EQ(o.out.empty() ? "" : o.out.substr(1), file.out.empty() ? "" : file.out.substr(1))
                << c.what << " " << how;
            // Here "talpo: " takes seven characters and the name one, so eight are dropped; an
            // empty text must be kept from substr, which would throw.
            EXPECT_EQ(o.err.empty() ? "" : o.err.substr(8), file.err.empty() ? "" : file.err.substr(8))
                << c.what << " " << how;
        };
        same(run(dir.path(), c.bytes, {"--check", "-"}), "on standard input");

        const std::string fifo = dir.file("p").string();
        // The FIFO of the case before is still there, and mkfifo fails on a name that exists.
        fs::remove(fifo);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        test::Child child;
        child.argv = {program(), "--check", "p"};
        child.dir = dir.path();
        child.timeout = std::chrono::seconds(20);
        test::Started started = test::start(child);
        // The writer waits for the reader, as a shell's would, and writes in pieces.
        int fd = -1;
        for (int tries = 0; fd < 0 && tries < 2000; ++tries) {
            // Without blocking, opening for writing fails as long as nobody has the FIFO open for
            // reading, so it is tried again every 5 ms, for about 10 seconds in all. A blocking
            // open would hang the test if the program never opened its end.
            fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) usleep(5000);
        }
        ASSERT_GE(fd, 0) << c.what;
        // Back to blocking: a full pipe must make write wait for the reader, where it would
        // otherwise fail and cut the input short.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // 4000 is not a multiple of 77: the first piece ends 73 bytes into record 52, so the
        // program has to join records across its reads. With no bytes the loop does nothing, and
        // the reader meets the end at once.
        for (std::size_t at = 0; at < c.bytes.size(); at += 4000) {
            const std::size_t n = std::min<std::size_t>(4000, c.bytes.size() - at);
            if (write(fd, c.bytes.data() + at, n) != static_cast<ssize_t>(n)) break;  // the reader has done
        }
        ::close(fd);
        // The writing end had to be closed before this wait, since a reader sees the end of a FIFO
        // only when its last writer has gone.
        same(test::finish(started), "through a FIFO");
    }
}

// A verdict that cannot be written is trouble, said on standard error.
TEST(Program, CheckWhoseVerdictCannotBeWrittenEndsInStatus2) {
    TempDir dir;
    // The table is whole, which alone would give status 0, so the 2 below can come only from the
    // output that fails.
    ASSERT_EQ(run(dir.path(), "3\n1\n").status, 0);
    test::Child c;
    c.argv = {program(), "--check", "TALPO.OUT"};
    c.dir = dir.path();
    c.input = "";
    c.output = test::Child::Output::full;
    const test::ChildResult o = test::run(c);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "talpo: write error: No space left on device\n");
}

// The progress line goes to a terminal on standard error and nowhere else:
// standard output and the file are the same bytes with it or without it.
TEST(Program, ProgressOnlyAtATerminalAndNothingElseChanges) {
    const auto run_with = [](const std::string& answers, bool terminal, const char* setting) {
        TempDir dir;
        test::Child c;
        c.argv = {program()};
        c.dir = dir.path();
        c.input = answers;
        c.error_terminal = terminal;
        c.env = {{"TALPO_PROGRESS", setting}};
        std::pair<test::ChildResult, std::string> r{test::run(c), ""};
        // The table is read while dir is still in scope, and travels back beside the program's
        // output.
        r.second = slurp(dir.file("TALPO.OUT"));
        return r;
    };
    const std::string answers = "100000\n1\n";
    const auto [plain, table] = run_with(answers, false, "");
    ASSERT_EQ(plain.status, 0);
    ASSERT_EQ(records(table).size(), 100001u);
    EXPECT_EQ(plain.err, "");

    const auto [shown, shown_table] = run_with(answers, true, "1");  // from the start: the run is short
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out, plain.out);
    EXPECT_EQ(shown_table, table);
    // 4097 of 100001 records is 4.097 percent, shown as 4%. The carriage return in front lets each
    // new state of the line be written over the last.
    EXPECT_EQ(shown.err.rfind("\rtalpo: 4097/100001 records, 4%", 0), 0u) << shown.err;
    // Erased at the end: blanks over the line, back at its first column.
    const std::size_t blanks = shown.err.find_last_not_of(' ', shown.err.size() - 2);
    ASSERT_NE(blanks, std::string::npos);
    EXPECT_EQ(shown.err.substr(blanks), "\r" + std::string(shown.err.size() - blanks - 2, ' ') + "\r");
    // The comparison above would also accept two carriage returns with no blanks between them,
    // which would erase nothing.
    EXPECT_GT(shown.err.size() - blanks, 30u) << shown.err;

    // Each row has one reason for silence: standard error is no terminal although the setting is
    // 1, the setting is 0 at a terminal, or the run is short and nothing is set.
    const struct {
        const char* name;
        std::string answers;
        bool terminal;
        const char* setting;
    } silent[] = {
        {"not a terminal", answers, false, "1"},
        {"turned off", answers, true, "0"},
        {"a short run", "5000\n0\n", true, ""},
    };
    for (const auto& c : silent) {
        const auto [o, file] = run_with(c.answers, c.terminal, c.setting);
        EXPECT_EQ(o.status, 0) << c.name;
        EXPECT_EQ(o.err, "") << c.name;
        // The short run has other answers, so the output and table of the plain run are no measure
        // for it.
        if (c.answers == answers) {
            EXPECT_EQ(o.out, plain.out) << c.name;
            EXPECT_EQ(file, table) << c.name;
        }
    }
}

// A pseudo-terminal: what a person at the console sees and types.
class Terminal {
public:
    explicit Terminal(const fs::path& dir) {
        // The child gets the new terminal as its standard input, output and error, and the test
        // keeps the master side. The call returns 0 in the child, which must never get back into
        // the test's code.
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            // execl returns only when it fails. _exit then ends the child without running the exit
            // handlers or flushing the buffers it has inherited from the test process.
            execl(program(), program(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Terminal() {
        if (master_ >= 0) close(master_);
        // The test for a positive id matters: kill with -1 goes to every process that the user may
        // signal, and -1 is what pid_ holds after wait_exit or a failed fork.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Reads until text has appeared on the screen or 10 seconds have passed.
    bool wait_for(const std::string& text) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The screen is never cleared, so a text that came in with an earlier read is found at
        // once, and each wait looks for something not seen before.
        while (screen_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd p{master_, POLLIN, 0};
            // Waiting in slices of 100 ms brings the loop back to its deadline even when the
            // program stays silent.
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[4096];
            ssize_t n = read(master_, buf, sizeof buf);
            // On Linux, reading the master fails once the program has ended and its side is
            // closed, so an error here is the usual end and not a fault of the test.
            if (n <= 0) return screen_.find(text) != std::string::npos;
            screen_.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    void type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
    int wait_exit() {
        // The text is one that the program does not print, so the wait lasts until reading ends or
        // its 10 seconds are over. Reading on also keeps the program from being stuck on a full
        // terminal before it can exit.
        wait_for("\x01never");  // drain the screen until the program has gone
        int ws = 0;
        waitpid(pid_, &ws, 0);
        // The process has been collected and its id may be given to another one, so the destructor
        // must not send a signal to it.
        pid_ = -1;
        // A program ended by a signal has no exit status; -1 cannot be mistaken for one.
        return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    }
    const std::string& screen() const { return screen_; }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    std::string screen_;
};

TEST(Program, AtATerminalEachPromptComesBeforeItsAnswer) {
    TempDir dir;
    Terminal t(dir.path());
    // Nothing is typed until the prompt is on the screen. A program that kept its prompts in a
    // buffer until the end would fail here by time-out.
    ASSERT_TRUE(t.wait_for(" ENTER THE NUMBER OF POINTS BEYOND -6")) << t.screen();
    t.type("3\n");
    ASSERT_TRUE(t.wait_for(" enter 1 to produce Talpo(z), 0 to produce AiGauss")) << t.screen();
    t.type("1\n");
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_EQ(records(slurp(dir.file("TALPO.OUT"))).size(), 4u);
}

TEST(Program, EndOfInputAtATerminalIsIO09) {
    TempDir dir;
    Terminal t(dir.path());
    ASSERT_TRUE(t.wait_for("BEYOND -6")) << t.screen();
    // Control-D: on an empty line the terminal turns it into a read of no bytes, which the program
    // takes as the end of its input, while the terminal stays open for the report.
    t.type("\x04");
    ASSERT_TRUE(t.wait_for("end of file")) << t.screen();
    EXPECT_NE(t.screen().find("*ERR* IO-09 "), std::string::npos) << t.screen();
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_FALSE(fs::exists(dir.file("TALPO.OUT")));
}

}  // namespace
