// The progress line over a platform whose standard error may be a terminal,
// on a clock the test moves: when it shows, how often it is redrawn, that it
// is erased, and that it never appears where nobody watches.
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "table/progress.h"
#include "table/table_run.h"
#include "textio/runtime.h"
#include "textio/termination.h"

namespace talpo {
namespace {

using fake::FakePlatform;
using Op = FakePlatform::Op;

std::chrono::steady_clock::time_point now_for_test;
std::chrono::steady_clock::time_point test_clock() { return now_for_test; }
void at(double seconds) {
    now_for_test = std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
}

// Blanks over a line of n characters, back at its first column.
std::string erase(std::size_t n) { return "\r" + std::string(n, ' ') + "\r"; }

TEST(Progress, ShowsOnlyALongRunAtATerminal) {
    struct Call {
        double seconds;
        std::uint64_t written;
    };
    // Ten million records at about 1.7 million a second, looked at often.
    const std::vector<Call> long_run = {{0.1, 4096},       {0.6, 1000000}, {0.7, 1100000},
                                        {0.9, 1400000},   {1.0, 1700000}, {5.9, 9990000}};
    const std::string first = "talpo: 1000000/10000001 records, 9%, 1666666/s, 6 s left";
    const std::string second = "talpo: 1400000/10000001 records, 13%, 1555555/s, 6 s left";
    const std::string last = "talpo: 9990000/10000001 records, 99%, 1693220/s, 1 s left";
    const struct {
        const char* name;
        bool terminal;
        std::vector<std::string> env;
        std::uint64_t total;
        std::vector<Call> calls;
        std::string shown;
    } cases[] = {
        {"a long run", true, {}, 10000001, long_run,
         "\r" + first + "\r" + second + "\r" + last + erase(last.size())},
        {"not a terminal", false, {}, 10000001, long_run, ""},
        {"turned off", true, {"TALPO_PROGRESS=0"}, 10000001, long_run, ""},
        {"turned off, the name in other letters", true, {"talpo_progress=0"}, 10000001, long_run, ""},
        {"another value", true, {"TALPO_PROGRESS=yes"}, 10000001, long_run,
         "\r" + first + "\r" + second + "\r" + last + erase(last.size())},
        // Done in well under two seconds: not worth a line.
        {"a short run", true, {}, 1000001, {{0.1, 200000}, {0.6, 900000}, {0.65, 1000000}}, ""},
        // From the first look, before there is a rate.
        {"from the start", true, {"TALPO_PROGRESS=1"}, 200001, {{0.0, 4096}, {0.1, 90000}, {0.3, 200000}},
         "\rtalpo: 4096/200001 records, 2%\rtalpo: 200000/200001 records, 99%, 666666/s, 1 s left" +
             erase(53)},
        // A shorter line covers the rest of the longer one.
        {"shorter", true, {}, 100000001, {{1.0, 1000000}, {61.0, 61000000}},
         "\rtalpo: 1000000/100000001 records, 0%, 1000000/s, 1 min 40 s left"
         "\rtalpo: 61000000/100000001 records, 60%, 1000000/s, 40 s left    " +
             erase(60)},
    };
    for (const auto& c : cases) {
        FakePlatform p;
        p.standard_terminal[2] = c.terminal;
        p.env = c.env;
        Runtime rt(p);
        at(0);
        {
            Progress progress(rt, test_clock);
            for (const Call& call : c.calls) {
                at(call.seconds);
                progress(call.written, c.total);
            }
        }
        EXPECT_EQ(p.error_output, c.shown) << c.name;
        EXPECT_EQ(p.output, "") << c.name;
        if (c.shown.empty()) {
            EXPECT_EQ(p.count(Op::write), 0u) << c.name;
        }
    }
}

TEST(Progress, TheLineSaysHowFarAndHowLong) {
    const struct {
        std::uint64_t written, total;
        double seconds;
        const char* line;
    } cases[] = {
        {1, 3, 0.0, "talpo: 1/3 records, 33%"},
        {3, 3, 2.0, "talpo: 3/3 records, 100%, 1/s, 0 s left"},
        {600, 4200, 60.0, "talpo: 600/4200 records, 14%, 10/s, 6 min 00 s left"},
        {1000, 2147483647, 1.0, "talpo: 1000/2147483647 records, 0%, 1000/s, 596 h 31 min left"},
        {1000, 9000, 1.0, "talpo: 1000/9000 records, 11%, 1000/s, 8 s left"},
        {1000, 9001, 1.0, "talpo: 1000/9001 records, 11%, 1000/s, 9 s left"},  // rounded up
        // Where the seconds become minutes and the minutes hours.
        {1, 60, 1.0, "talpo: 1/60 records, 1%, 1/s, 59 s left"},
        {2, 121, 1.0, "talpo: 2/121 records, 1%, 2/s, 1 min 00 s left"},  // 59.5 s, rounded up
        {1, 61, 1.0, "talpo: 1/61 records, 1%, 1/s, 1 min 00 s left"},
        {1, 62, 1.0, "talpo: 1/62 records, 1%, 1/s, 1 min 01 s left"},
        {1, 3600, 1.0, "talpo: 1/3600 records, 0%, 1/s, 59 min 59 s left"},
        {1, 3601, 1.0, "talpo: 1/3601 records, 0%, 1/s, 1 h 00 min left"},
        {1, 3661, 1.0, "talpo: 1/3661 records, 0%, 1/s, 1 h 01 min left"},
    };
    for (const auto& c : cases) EXPECT_EQ(Progress::line(c.written, c.total, c.seconds), c.line) << c.line;
}

// A whole run at a terminal that fails part-way: the line is gone before the
// report comes, and standard output is what it is without the line.
TEST(Progress, ErasedBeforeAReport) {
    const auto run = [](bool terminal) {
        FakePlatform p;
        p.standard_terminal[2] = terminal;
        p.env = {"TALPO_PROGRESS=1"};
        p.standard_kind[0] = platform::DeviceKind::other;  // the answers on a pipe
        p.set_input("100000\n1\n");
        // The file's first handle; its writes fail once 100 blocks are out.
        FakePlatform::Fault full = FakePlatform::Fault::fail(Op::write, 100, platform::SysError::no_space, true);
        full.handle = 10;
        p.faults = {full};
        EXPECT_EQ(run_program(p, [](Runtime& rt) { table_run(rt); }), 0);
        return p;
    };
    const FakePlatform shown = run(true), unseen = run(false);
    EXPECT_EQ(unseen.error_output, "");
    EXPECT_EQ(shown.output, unseen.output);
    EXPECT_NE(shown.output.find("*ERR* IO-09 "), std::string::npos) << shown.output;
    // The line's own writes move the failing write, so the two files end
    // apart; both are whole records of the same table.
    const std::string& file = shown.files.at("/cwd/TALPO.OUT").bytes;
    const std::string& other = unseen.files.at("/cwd/TALPO.OUT").bytes;
    EXPECT_EQ(file.size() % 77, 0u);
    EXPECT_EQ(file.compare(0, other.size(), other, 0, file.size()), 0);
    const std::vector<std::string> lines = shown.writes(2);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front().rfind("\rtalpo: 4097/100001 records, 4%", 0), 0u) << lines.front();
    const std::string& last = lines.back();
    EXPECT_EQ(last, erase(last.size() - 2)) << last;
    // Nothing on standard output after the line came and before it went.
    std::size_t erased_at = 0, report_at = 0;
    for (std::size_t i = 0; i < shown.calls.size(); ++i) {
        const FakePlatform::Call& call = shown.calls[i];
        if (call.op != Op::write) continue;
        if (call.handle == 2 && call.text == last) erased_at = i;
        if (call.handle == 1 && call.text.find("*ERR*") != std::string::npos) report_at = i;
    }
    EXPECT_LT(erased_at, report_at);
}

}  // namespace
}  // namespace talpo
