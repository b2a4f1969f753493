// The whole run over a platform that fails its k-th call of one operation,
// for k = 1, 2, ... until a run meets no fault: once, from then on, and for
// writes short and short-then-failing. Whatever fails, the run ends with the
// report its failure calls for (on standard error too, with status 1, when
// standard output cannot take it), and the file holds the clean table's first
// whole records, never a torn one.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "repetitions.h"
#include "numbers/table_pipeline.h"
#include "table/table_run.h"
#include "textio/termination.h"

namespace talpo {
namespace {

using fake::FakePlatform;
using Op = FakePlatform::Op;
using Fault = FakePlatform::Fault;
using platform::DeviceKind;
using platform::SysError;

struct Run {
    int status = 0;
    std::string out, err;
    std::vector<std::string> boxes;
    bool file = false;
    std::string bytes;
    int fired = 0;
    std::size_t calls = 0;  // of the faulted operation
};

Run run(const std::string& answers, const std::vector<Fault>& faults, Op op, unsigned threads) {
    FakePlatform p;
    p.processors = threads;
    p.standard_kind = {DeviceKind::other, DeviceKind::other, DeviceKind::other};  // pipes
    p.set_input(answers);
    p.faults = faults;
    Run r;
    r.status = run_program(p, [](Runtime& rt) { table_run(rt); });
    r.out = p.output;
    r.err = p.error_output;
    r.boxes = p.message_boxes;
    r.file = p.has_file("TALPO.OUT");
    if (r.file) r.bytes = p.file("TALPO.OUT").bytes;
    r.fired = p.fired;
    r.calls = p.calls_of(op);
    return r;
}

// The report lines of a run's standard output, after its prompts.
std::vector<std::string> reports(const std::string& out) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find("\r\n", start);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(start, end - start);
        if (line.rfind("*ERR* ", 0) == 0) lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

std::string code(const std::string& report) { return report.substr(6, report.find(' ', 6) - 6); }

struct Mode {
    const char* name;
    Fault (*make)(Op op, int k);
    bool writes_only;
};

const Mode modes[] = {
    {"once", [](Op op, int k) { return Fault::fail(op, k, SysError::io_error); }, false},
    {"from then on", [](Op op, int k) { return Fault::fail(op, k, SysError::no_space, true); }, false},
    {"short", [](Op, int k) { return Fault::short_write(k, 10); }, true},
    {"short then failing", [](Op, int k) { return Fault::short_write(k, 10, SysError::no_space); }, true},
    {"standard output failing from then on",
     [](Op op, int k) {
         Fault f = Fault::fail(op, k, SysError::io_error, true);
         f.handle = 1;
         return f;
     },
     true},
};

// The conditions a failure of each operation may end the run with.
const std::map<Op, std::set<std::string>> allowed = {
    {Op::standard_handle, {"IO-09"}},
    {Op::set_binary, {}},
    {Op::device_kind, {}},
    {Op::is_terminal, {}},
    {Op::exists, {}},
    {Op::look_up, {"IO-09"}},
    {Op::full_path, {}},
    {Op::open, {"IO-09"}},
    {Op::read, {"IO-09"}},
    {Op::write, {"IO-09"}},
    {Op::truncate, {"IO-09"}},
    {Op::close, {"IO-09"}},
    {Op::environment, {}},
    {Op::set_floating_point_environment, {}},
    {Op::arm_interrupt, {}},
    {Op::interrupt_pending, {"KO-05"}},
    {Op::show_message_box, {}},
    {Op::arm_fault_handler, {}},
};

const char* name_of(Op op) {
    static constexpr const char* names[] = {"standard_handle", "set_binary", "device_kind", "is_terminal",
                                            "exists", "look_up", "full_path", "open", "read", "write",
                                            "truncate", "close", "environment",
                                            "set_floating_point_environment", "arm_interrupt",
                                            "interrupt_pending", "show_message_box", "arm_fault_handler"};
    static_assert(std::size(names) == static_cast<std::size_t>(Op::count), "a name for each operation");
    return names[static_cast<int>(op)];
}

struct Tally {
    int runs = 0, fired = 0, clean = 0, reported = 0, boxed = 0, lost = 0, nowhere = 0;
    std::map<std::string, int> codes;
};

void loop(const std::string& answers, int points, unsigned threads, Tally& tally) {
    const Run clean = run(answers, {}, Op::write, threads);
    ASSERT_EQ(clean.status, 0);
    ASSERT_TRUE(clean.file);
    ASSERT_EQ(clean.bytes.size(), 77u * static_cast<std::size_t>(points + 1));
    const std::string prompts = clean.out;

    for (int o = 0; o < static_cast<int>(Op::count); ++o) {
        const Op op = static_cast<Op>(o);
        const std::size_t calls = run(answers, {}, op, threads).calls;
        // Every call where there are few of them; where there are many (an
        // interrupt poll per record, the write-outs of a long table), the
        // first and the last few and a spread between.
        const std::size_t stride = calls <= 100 ? 1 : calls / 50;
        for (const Mode& mode : modes) {
            if (mode.writes_only && op != Op::write) continue;
            for (std::size_t k = 1;; k += (k < 8 || k + 8 > calls) ? 1 : stride) {
                SCOPED_TRACE(std::string(name_of(op)) + " " + mode.name + " at call " + std::to_string(k));
                const Run r = run(answers, {mode.make(op, static_cast<int>(k))}, op, threads);
                ++tally.runs;
                if (r.fired == 0) break;
                tally.fired += r.fired;

                // The file: the clean table's first whole records, or untouched.
                if (r.file) {
                    ASSERT_EQ(r.bytes.size() % 77, 0u) << "a torn record: " << r.bytes.size() << " bytes";
                    ASSERT_TRUE(clean.bytes.compare(0, r.bytes.size(), r.bytes) == 0) << "not a prefix";
                }
                const std::vector<std::string> lines = reports(r.out);
                const std::vector<std::string> lost = reports(r.err);
                // Without a standard output the first report goes to a message box.
                std::vector<std::string> boxed;
                for (const std::string& box : r.boxes) boxed.push_back(box.substr(0, box.find('\n')));
                if (lines.empty() && lost.empty() && boxed.empty() && r.status == 1) {
                    ++tally.nowhere;  // standard error failing as well: the status still tells
                    continue;
                }
                if (lines.empty() && lost.empty() && boxed.empty()) {
                    ++tally.clean;
                    ASSERT_EQ(r.status, 0);
                    ASSERT_TRUE(r.file);
                    ASSERT_EQ(r.bytes.size(), clean.bytes.size()) << "a run without a report wrote a short table";
                    continue;
                }
                // A report that standard output did not take is on standard error, with status 1.
                const std::string first = !lines.empty() ? lines.front() : !boxed.empty() ? boxed.front() : lost.front();
                ASSERT_EQ(allowed.at(op).count(code(first)), 1u) << first;
                ++tally.codes[code(first)];
                if (!boxed.empty()) ++tally.boxed;
                if (!lost.empty()) {
                    ++tally.lost;
                    ASSERT_EQ(r.status, 1) << first;
                } else {
                    ++tally.reported;
                    ASSERT_EQ(r.status, 0) << first;
                }
                // The prompts as far as they got, then nothing but reports.
                const std::size_t first_report = r.out.find("*ERR* ");
                const std::string before = r.out.substr(0, first_report);
                ASSERT_EQ(prompts.compare(0, before.size(), before), 0) << r.out;
                if (first_report != std::string::npos) {
                    std::string rest;
                    for (const std::string& line : lines) rest += line + "\r\n";
                    ASSERT_EQ(r.out.substr(first_report), rest);
                }
                if (k > calls + 1) break;
            }
        }
    }
}

void print(const char* dialogue, const Tally& t) {
    std::string codes;
    for (const auto& [c, n] : t.codes) codes += " " + c + " " + std::to_string(n);
    std::printf("%s: %d runs, %d faults fired; %d clean tables, %d reports (%d in a message box), %d on standard "
                "error, %d nowhere (status 1);%s\n",
                dialogue, t.runs, t.fired, t.clean, t.reported, t.boxed, t.lost, t.nowhere, codes.c_str());
}

struct Dialogue {
    int points;
    const char* mode;  // the second answer
    unsigned threads;  // the processors the run finds
    std::string answers() const { return std::to_string(points) + "\n" + mode + "\n"; }
    std::string name() const { return "Points" + std::to_string(points) + (threads > 1 ? "Threads" + std::to_string(threads) : ""); }
};

// Shorter where runs are slow, still many write-outs and polls.
constexpr int long_dialogue = test::smaller_samples ? 5000 : test::fewer_runs ? 10000 : 100000;

std::vector<Dialogue> dialogues() {
    std::vector<Dialogue> all = {{3, "1", 1}, {2000, "0", 4}, {long_dialogue, "1", 1}};
    // The table made on several threads, handed over in order, where the
    // long dialogue is long enough to be made so.
    if (long_dialogue >= parallel_point_count) all.push_back({long_dialogue, "0", 4});
    return all;
}

// A standard input whose kind cannot be told is read as a pipe, never as an
// interactive console, which would take both answers as one line.
TEST(UnknownKind, AStandardInputWhoseKindCannotBeToldIsReadAsAPipe) {
    const std::string answers = "3\n1\n";
    const auto clean = run(answers, {}, Op::device_kind, 1);
    Fault f = Fault::fail(Op::device_kind, 1, SysError::io_error);
    f.handle = 0;
    const auto r = run(answers, {f}, Op::device_kind, 1);
    EXPECT_EQ(r.fired, 1);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, clean.out);
    EXPECT_TRUE(r.file);
    EXPECT_EQ(r.bytes, clean.bytes);
}

class FaultLoop : public ::testing::TestWithParam<Dialogue> {};

TEST_P(FaultLoop, EveryFailureEndsWithItsReportAndAWholeRecordPrefix) {
    Tally tally;
    loop(GetParam().answers(), GetParam().points, GetParam().threads, tally);
    print(GetParam().name().c_str(), tally);
    EXPECT_GT(tally.reported, 0);
    EXPECT_GT(tally.lost, 0);
}

INSTANTIATE_TEST_SUITE_P(Dialogues, FaultLoop,
                         ::testing::ValuesIn(dialogues()),
                         [](const ::testing::TestParamInfo<Dialogue>& p) { return p.param.name(); });

}  // namespace
}  // namespace talpo
