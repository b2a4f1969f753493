// How a run ends: the catalogue, the report and stop lines with what precedes
// them, the message-box fallback, the closing at the end, the decision which
// faults become reports, the exception report's text, and (in a child
// process) the traps, the faults and the console interrupt.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "textio/channels.h"
#include "textio/conditions.h"
#include "textio/exception_report.h"
#include "textio/free_format_output.h"
#include "textio/runtime.h"
#include "textio/termination.h"

namespace {

using namespace talpo;
using platform::FaultRecord;
using fake::FakePlatform;
using Kind = FaultRecord::Kind;
using Invalid = FaultRecord::Invalid;

std::string code_of(Condition c) { return std::string(condition_code(c).view()); }

// --- the catalogue ---

TEST(Catalogue, GroupsHoldTheirNumberOfConditions) {
    struct Case {
        ConditionGroup group;
        int size;
        const char* last;
    };
    const Case cases[] = {
        {ConditionGroup::CP, 1, "CP-01"},  {ConditionGroup::EX, 3, "EX-03"},  {ConditionGroup::FM, 22, "FM-22"},
        {ConditionGroup::IO, 38, "IO-38"}, {ConditionGroup::KO, 6, "KO-06"},  {ConditionGroup::LI, 9, "LI-09"},
        {ConditionGroup::MO, 5, "MO-05"},  {ConditionGroup::MS, 230, "MS-230"}, {ConditionGroup::PC, 4, "PC-04"},
        {ConditionGroup::SS, 4, "SS-04"},  {ConditionGroup::SV, 9, "SV-09"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        EXPECT_EQ(group_size(c.group), c.size);
        auto n = static_cast<std::uint8_t>(c.size);
        EXPECT_EQ(code_of({c.group, n}), c.last);
        EXPECT_TRUE(in_catalogue({c.group, 1}));
        EXPECT_TRUE(in_catalogue({c.group, n}));
        EXPECT_FALSE(in_catalogue({c.group, static_cast<std::uint8_t>(n + 1)}));
        EXPECT_FALSE(in_catalogue({c.group, 0}));
    }
    EXPECT_EQ(code_of({ConditionGroup::MS, 100}), "MS-100");
    EXPECT_EQ(code_of({ConditionGroup::MS, 99}), "MS-99");
}

TEST(Catalogue, EveryRaisableConditionHasATextOfItsOwn) {
    struct Case {
        Condition condition;
        const char* code;
    };
    const Case cases[] = {
        {CP_01, "CP-01"}, {IO_07, "IO-07"}, {IO_09, "IO-09"}, {IO_11, "IO-11"}, {IO_12, "IO-12"},
        {IO_16, "IO-16"}, {IO_24, "IO-24"}, {IO_26, "IO-26"}, {IO_30, "IO-30"}, {IO_37, "IO-37"},
        {IO_38, "IO-38"}, {KO_01, "KO-01"}, {KO_02, "KO-02"}, {KO_04, "KO-04"}, {KO_05, "KO-05"},
        {KO_06, "KO-06"}, {LI_01, "LI-01"}, {LI_03, "LI-03"},
    };
    // Never raised: these share one text.
    std::string_view generic = condition_text({ConditionGroup::FM, 1});
    EXPECT_EQ(condition_text({ConditionGroup::MS, 230}), generic);
    std::set<std::string_view> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_TRUE(in_catalogue(c.condition));
        EXPECT_EQ(code_of(c.condition), c.code);
        std::string_view text = condition_text(c.condition);
        EXPECT_NE(text, generic);
        EXPECT_TRUE(seen.insert(text).second) << "shared with another condition: " << text;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string_view::npos);
        std::size_t places = 0;
        for (std::size_t i = text.find("%s"); i != std::string_view::npos; i = text.find("%s", i + 1)) ++places;
        EXPECT_EQ(places, c.condition == IO_09 ? 1u : 0u) << text;
    }
}

// --- which faults are reports ---

TEST(FaultDecision, FollowsTheTableOfFaults) {
    struct Case {
        Kind kind;
        Invalid invalid;
        FaultOutcome outcome;
        Condition condition;
    };
    const auto R = FaultOutcome::report;
    const auto X = FaultOutcome::exception_report;
    const Case cases[] = {
        {Kind::float_divide_by_zero, Invalid::unknown, R, KO_01},
        {Kind::float_invalid, Invalid::zero_by_zero, R, KO_01},
        {Kind::float_overflow, Invalid::unknown, R, KO_02},
        {Kind::float_invalid, Invalid::to_integer, R, KO_06},
        {Kind::float_invalid, Invalid::square_root, R, LI_03},
        {Kind::float_invalid, Invalid::logarithm, R, LI_01},
        {Kind::float_stack_overflow, Invalid::unknown, R, CP_01},
        {Kind::float_stack_underflow, Invalid::unknown, R, CP_01},
        {Kind::integer_divide_by_zero, Invalid::unknown, R, KO_04},
        {Kind::access_violation, Invalid::unknown, R, CP_01},
        {Kind::illegal_instruction, Invalid::unknown, R, CP_01},
        {Kind::integer_overflow, Invalid::unknown, FaultOutcome::go_on, CP_01},
        // infinity minus infinity, infinity over infinity, a NaN compared
        {Kind::float_invalid, Invalid::unknown, X, CP_01},
        {Kind::float_underflow, Invalid::unknown, X, CP_01},
        {Kind::float_inexact, Invalid::unknown, X, CP_01},
        {Kind::float_denormal_operand, Invalid::unknown, X, CP_01},
        {Kind::privileged_instruction, Invalid::unknown, X, CP_01},
        {Kind::stack_overflow, Invalid::unknown, X, CP_01},
        {Kind::other, Invalid::unknown, X, CP_01},
    };
    for (const Case& c : cases) {
        FaultRecord f;
        f.kind = c.kind;
        f.invalid = c.invalid;
        FaultDecision d = decide_fault(f);
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(d.outcome, c.outcome);
        if (c.outcome == FaultOutcome::report) {
            EXPECT_EQ(code_of(d.condition), code_of(c.condition));
        }
    }
}

// --- the exception report's text ---

std::string format(const FaultRecord& f, std::uint64_t fielded_by) {
    char buf[exception_report_capacity];
    return std::string(buf, format_exception_report(f, fielded_by, buf));
}

TEST(ExceptionReport, DescriptionOfEveryKindOfFault) {
    struct Case {
        Kind kind;
        bool write;
        const char* description;
    };
    const Case cases[] = {
        {Kind::access_violation, false,
         "The instruction at 0x00401000 referenced memory at 0x12345678.\nThe memory could not be read.\n"},
        {Kind::access_violation, true,
         "The instruction at 0x00401000 referenced memory at 0x12345678.\nThe memory could not be written.\n"},
        {Kind::illegal_instruction, false, "An illegal instruction was executed at address 0x00401000.\n"},
        {Kind::float_denormal_operand, false,
         "The instruction at 0x00401000 caused a denormal operand floating point\nexception.\n"},
        {Kind::float_divide_by_zero, false,
         "The instruction at 0x00401000 caused a division by zero floating point\nexception.\n"},
        {Kind::float_inexact, false,
         "The instruction at 0x00401000 caused an inexact value floating point\nexception.\n"},
        {Kind::float_invalid, false,
         "The instruction at 0x00401000 caused an invalid operation floating point\nexception.\n"},
        {Kind::float_overflow, false, "The instruction at 0x00401000 caused an overflow floating point exception.\n"},
        {Kind::float_stack_overflow, false,
         "The instruction at 0x00401000 caused a stack overflow floating point\nexception.\n"},
        {Kind::float_stack_underflow, false,
         "The instruction at 0x00401000 caused a stack underflow floating point\nexception.\n"},
        {Kind::float_underflow, false,
         "The instruction at 0x00401000 caused an underflow floating point exception.\n"},
        {Kind::integer_divide_by_zero, false, "An integer divide by zero was encountered at address 0x00401000.\n"},
        {Kind::privileged_instruction, false, "A privileged instruction was executed at address 0x00401000.\n"},
        {Kind::stack_overflow, false, "A stack overflow was encountered at address 0x00401000.\n"},
        {Kind::other, false,
         "The program encountered exception 0xc000001d at address 0x00401000 and\ncannot continue.\n"},
    };
    for (const Case& c : cases) {
        FaultRecord f;  // no registers in this record
        f.kind = c.kind;
        f.instruction = 0x00401000;
        f.address = 0x12345678;
        f.write_access = c.write;
        f.code = 0xC000001D;
        EXPECT_EQ(format(f, 0xABC), std::string(c.description) + "Exception fielded by 0x00000abc\n");
    }
}

FaultRecord full_record(std::uint64_t sp, std::size_t words) {
    FaultRecord f;
    f.kind = Kind::access_violation;
    f.write_access = true;
    f.instruction = 0x00007F3A00401A2B;  // the report shows the low half
    f.address = 8;
    f.has_integer_registers = f.has_control_registers = f.has_segment_registers = true;
    f.ax = 0xDEADBEEF00000001;
    f.bx = 2, f.cx = 3, f.dx = 4, f.si = 5, f.di = 6, f.bp = 7;
    f.sp = sp;
    f.ip = f.instruction;
    f.flags = 0x10246;
    f.cs = 0x33, f.ss = 0x2B, f.ds = 0, f.es = 0, f.fs = 0, f.gs = 0;
    f.stack_words = words;
    for (std::size_t i = 0; i < words; ++i) f.stack[i] = static_cast<std::uint32_t>(0x10 + i);
    return f;
}

TEST(ExceptionReport, RegistersAndStackUpToThe64KBoundary) {
    // Six words below a multiple of 65536: a full line, then the end mark.
    EXPECT_EQ(format(full_record(0x00007FFD1234FFE8, 72), 0x0BADCAFE),
              "The instruction at 0x00401a2b referenced memory at 0x00000008.\n"
              "The memory could not be written.\n"
              "Exception fielded by 0x0badcafe\n"
              "EAX=0x00000001 EBX=0x00000002 ECX=0x00000003 EDX=0x00000004\n"
              "ESI=0x00000005 EDI=0x00000006 EBP=0x00000007 ESP=0x1234ffe8\n"
              "EIP=0x00401a2b EFL=0x00010246 CS =0x00000033 SS =0x0000002b\n"
              "DS =0x00000000 ES =0x00000000 FS =0x00000000 GS =0x00000000\n"
              "Stack dump (SS:ESP)\n"
              "0x00000010 0x00000011 0x00000012 0x00000013 0x00000014 0x00000015 \n"
              "-stack end\n");
}

std::string stack_part(const std::string& report) {
    std::size_t at = report.find("Stack dump (SS:ESP)\n");
    return at == std::string::npos ? "<none>" : report.substr(at + 20);
}

TEST(ExceptionReport, StackDumpEnds) {
    std::string twelve_lines;
    for (int line = 0; line < 12; ++line) {
        for (int w = 0; w < 6; ++w) {
            char word[16];
            std::snprintf(word, sizeof word, "0x%08x ", 0x10 + line * 6 + w);
            twelve_lines += word;
        }
        twelve_lines += "\n";
    }
    struct Case {
        const char* name;
        std::uint64_t sp;
        std::size_t words;
        std::string stack;
    };
    const Case cases[] = {
        {"72 words at most", 0x7FFD12340000 + 4, 72, twelve_lines},
        {"boundary after two words", 0x7FFD1234FFF8, 72, "0x00000010 0x00000011 -stack end\n"},
        {"pointer on the boundary", 0x7FFD12350000, 72, "-stack end\n"},
        {"unreadable after seven words", 0x7FFD12340000 + 4, 7,
         "0x00000010 0x00000011 0x00000012 0x00000013 0x00000014 0x00000015 \n0x00000016 -stack end\n"},
        {"nothing readable", 0x7FFD12340000 + 4, 0, "-stack end\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stack_part(format(full_record(c.sp, c.words), 0)), c.stack);
    }
}

TEST(ExceptionReport, OnlyTheRegistersTheRecordHolds) {
    FaultRecord f = full_record(0x1000FFF8, 72);
    f.has_integer_registers = false;
    f.has_segment_registers = false;
    std::string r = format(f, 0);
    EXPECT_EQ(r.find("EAX="), std::string::npos);
    EXPECT_EQ(r.find("DS ="), std::string::npos);
    EXPECT_NE(r.find("Exception fielded by 0x00000000\nEBP=0x00000007 ESP=0x1000fff8\nEIP="), std::string::npos);
    EXPECT_EQ(stack_part(r), "0x00000010 0x00000011 -stack end\n");

    f.has_control_registers = false;  // without a stack pointer there is no dump
    EXPECT_EQ(stack_part(format(f, 0)), "<none>");
}

TEST(ExceptionReport, CutAtTheEndOfASmallBuffer) {
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    std::size_t n = format_exception_report(full_record(0x1000, 72), 0, std::span<char>(buf, 10));
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(std::string(buf, 11), "The instru#");
}

// --- reports, stops and the orderly end, in-process ---

struct Harness {
    FakePlatform p;
    std::optional<Runtime> rt;
    Harness() { p.standard_kind[1] = platform::DeviceKind::other; }  // standard output to a file: buffered
    Runtime& runtime() {
        if (!rt) rt.emplace(p);
        return *rt;
    }
    void console(std::string_view text) {
        begin_output(runtime());
        put_text(runtime(), text);
        end_output(runtime());
    }
    void table_record(std::string_view text) {
        begin_output(runtime(), 1);
        put_text(runtime(), text);
        end_output(runtime());
    }
};

TEST(Report, OneLineAfterTheConsoleOutputHeldBeforeIt) {
    for (auto kind : {platform::DeviceKind::other, platform::DeviceKind::character}) {
        Harness r;
        r.p.standard_kind[1] = kind;
        r.console(" ENTER THE NUMBER OF POINTS BEYOND -6");
        EXPECT_EQ(report_condition(r.runtime(), IO_09, "end of file"), 0);
        EXPECT_EQ(r.p.output,
                  " ENTER THE NUMBER OF POINTS BEYOND -6\r\n"
                  "*ERR* IO-09 file operation failed: end of file\r\n");
        // The report line is one write on the standard output handle.
        EXPECT_EQ(r.p.writes(1).back(), "*ERR* IO-09 file operation failed: end of file\r\n");
        EXPECT_TRUE(r.p.message_boxes.empty());
    }
}

TEST(Report, ArgumentOnlyWhereTheTextHasItsPlace) {
    Harness r;
    report_condition(r.runtime(), KO_01, "ignored");
    EXPECT_EQ(r.p.output, "*ERR* KO-01 floating-point division by zero\r\n");
}

TEST(Report, StopWritesItsTextUnchanged) {
    Harness r;
    r.console("prompt");
    EXPECT_EQ(stop_with_message(r.runtime(), " TALPO NOT CONVERGING "), 0);
    EXPECT_EQ(r.p.output, "prompt\r\n TALPO NOT CONVERGING \r\n");
    EXPECT_EQ(r.p.writes(1).back().size(), 24u);
}

TEST(Report, EarlyEndIsTheReportOrTheStopItCarries) {
    Harness a, b;
    EXPECT_EQ(finish_early(a.runtime(), EarlyEnd::condition(IO_30)), 0);
    EXPECT_EQ(a.p.output, std::string("*ERR* IO-30 ") + std::string(condition_text(IO_30)) + "\r\n");
    EXPECT_EQ(finish_early(b.runtime(), EarlyEnd::stop("text")), 0);
    EXPECT_EQ(b.p.output, "text\r\n");
}

TEST(Report, EveryRecordWrittenIsInTheFileAfterTheReport) {
    Harness r;
    r.console("prompt");
    open_file_channel(r.runtime(), 1, "TALPO.OUT");
    r.table_record("first");
    r.table_record("second");  // still in the file stream's buffer
    report_condition(r.runtime(), KO_01);
    EXPECT_EQ(r.p.file("TALPO.OUT").bytes, "first\r\nsecond\r\n");
    EXPECT_FALSE(r.p.is_open(r.p.handle_of("TALPO.OUT")));
}

TEST(Report, AFailureWhileClosingIsReportedAndTheClosingGoesOn) {
    Harness r;
    r.console("prompt");
    open_file_channel(r.runtime(), 1, "TALPO.OUT");
    r.table_record("first");
    r.table_record("second");
    // The file's last buffer fails to go out; then the console's 128 bytes still do.
    r.p.faults.push_back({FakePlatform::Op::write, static_cast<int>(r.p.count(FakePlatform::Op::write)) + 1, false,
                          platform::SysError::no_space, std::nullopt});
    r.console("held in the console buffer");
    EXPECT_EQ(end_run(r.runtime(), 0), 0);
    EXPECT_EQ(r.p.output, "prompt\r\nheld in the console buffer\r\n*ERR* IO-09 file operation failed: No space left on device\r\n");
    EXPECT_EQ(r.p.file("TALPO.OUT").bytes, "first\r\n");
}

TEST(MessageBox, StandardOutputWithoutAHandleAtTheFirstReport) {
    Harness r;
    r.p.standard_invalid[1] = true;
    Runtime& rt = r.runtime();
    report_condition(rt, IO_09, "unknown error");
    EXPECT_EQ(rt.report.mode, ReportState::Mode::message_box);
    // Every later report too, each in a box of its own.
    stop_with_message(rt, "line one\r\nline two");
    ASSERT_EQ(r.p.message_boxes.size(), 2u);
    EXPECT_EQ(r.p.message_boxes[0], "*ERR* IO-09 file operation failed: unknown error\n");
    EXPECT_EQ(r.p.message_boxes[1], "line one\nline two\n");
    EXPECT_EQ(r.p.output, "");
}

TEST(MessageBox, APieceThatWouldOverflowTheBufferIsDroppedWhole) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const std::string a1023(1023, 'a');
    const Case cases[] = {
        {a1023, a1023},                                    // the line end no longer fits
        {std::string(1024, 'a'), "\n"},                    // the text does not fit at all
        {std::string(1022, 'a'), std::string(1022, 'a') + "\n"},
        {std::string(1023, 'a') + "\r", a1023},            // CR characters take no room
    };
    for (const Case& c : cases) {
        Harness r;
        r.p.standard_invalid[1] = true;
        stop_with_message(r.runtime(), c.text);
        ASSERT_EQ(r.p.message_boxes.size(), 1u);
        EXPECT_EQ(r.p.message_boxes[0], c.shown) << c.text.size();
    }
}

TEST(MessageBox, NotAfterAReportHasReachedStandardOutput) {
    Harness r;
    Runtime& rt = r.runtime();
    stop_with_message(rt, "first");
    r.p.standard_invalid[1] = true;
    report_condition(rt, KO_01);
    EXPECT_EQ(rt.report.mode, ReportState::Mode::console);
    EXPECT_TRUE(r.p.message_boxes.empty());
    EXPECT_EQ(r.p.output, "first\r\n");
}

TEST(MessageBox, NotForAFailedWriteOnAValidHandle) {
    Harness r;
    Runtime& rt = r.runtime();
    r.p.faults.push_back({FakePlatform::Op::write, 1, true, platform::SysError::no_space, std::nullopt});
    report_condition(rt, KO_01);
    EXPECT_EQ(rt.report.mode, ReportState::Mode::console);
    EXPECT_TRUE(r.p.message_boxes.empty());
}

// --- whole runs in a child process ---

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string templ = (fs::temp_directory_path() / "talpo-end-XXXXXX").string();
        path_ = mkdtemp(templ.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    fs::path file(const std::string& name) const { return path_ / name; }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

enum class Out { pipe, file, closed, full };

struct Child {
    std::string out, err;
    int status = -1;  // exit status; -1 when ended by a signal
    bool timed_out = false;
};

// Runs the child program in dir with the given mode, without a controlling
// terminal, standard input an open but silent pipe. With interrupt, SIGINT is
// sent once the child marks on standard error that it has got there, and
// again every 20 ms until it ends.
Child run_child(const TempDir& dir, const std::string& mode, Out out = Out::pipe,
                std::vector<std::pair<std::string, std::string>> env = {}, bool interrupt = false) {
    int in[2], o[2], e[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(o), 0);
    EXPECT_EQ(pipe(e), 0);
    std::string out_file = dir.file("stdout").string();
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        dup2(in[0], 0);
        dup2(e[1], 2);
        switch (out) {
        case Out::pipe: dup2(o[1], 1); break;
        case Out::file: {
            int fd = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            ::close(fd);
            break;
        }
        case Out::closed: ::close(1); break;
        case Out::full: {
            int fd = ::open("/dev/full", O_WRONLY);
            dup2(fd, 1);
            ::close(fd);
            break;
        }
        }
        for (int fd : {in[0], in[1], o[0], o[1], e[0], e[1]}) ::close(fd);
        for (auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        execl(TERMINATION_CHILD, TERMINATION_CHILD, mode.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(in[0]);
    ::close(o[1]);
    ::close(e[1]);
    Child c;
    auto start = std::chrono::steady_clock::now();
    pollfd fds[2] = {{o[0], POLLIN, 0}, {e[0], POLLIN, 0}};
    std::string* sinks[2] = {&c.out, &c.err};
    int open_pipes = 2;
    while (open_pipes > 0) {
        bool marked = interrupt && c.err.find('!') != std::string::npos;
        int ready = poll(fds, 2, marked ? 20 : 200);
        if (marked) kill(pid, SIGINT);
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) {
            c.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        if (ready <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int ws = 0;
    waitpid(pid, &ws, 0);
    ::close(in[1]);
    c.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    if (out == Out::file) c.out = slurp(out_file);
    return c;
}

std::string report_line(Condition c, std::string_view argument = {}) {
    std::string text(condition_text(c));
    if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, argument);
    return "*ERR* " + code_of(c) + " " + text + "\r\n";
}

const std::string both_records = "record one\r\nrecord two\r\n";

TEST(ChildRun, StopAndReportOnStandardOutputWithEveryRecordKept) {
    struct Case {
        const char* mode;
        std::string line;
    };
    const Case cases[] = {
        {"stop", " TALPO NOT CONVERGING \r\n"},
        {"condition", "*ERR* IO-09 file operation failed: end of file\r\n"},
        {"normal", ""},
    };
    for (Out out : {Out::pipe, Out::file}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.mode) + (out == Out::pipe ? " to a pipe" : " to a file"));
            TempDir dir;
            Child r = run_child(dir, c.mode, out);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, "first prompt\r\n" + c.line);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(slurp(dir.file("TALPO.OUT")), both_records);
        }
    }
}

TEST(ChildRun, FaultsThatEndWithAReport) {
    struct Case {
        const char* mode;
        Condition condition;
        bool x86_only;
    };
    const Case cases[] = {
        {"access", CP_01, false},         {"illegal", CP_01, true},        {"divide", KO_01, true},
        {"zero-by-zero", KO_01, true},    {"overflow", KO_02, true},       {"integer-divide", KO_04, true},
        {"to-integer", KO_06, true},      {"square-root", LI_03, true},
    };
    for (const Case& c : cases) {
#if !defined(__x86_64__)
        // No floating-point or integer-division traps there, and the trap
        // instruction is a breakpoint, not an illegal instruction.
        if (c.x86_only) continue;
#endif
        SCOPED_TRACE(c.mode);
        TempDir dir;
        Child r = run_child(dir, c.mode);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "first prompt\r\n" + report_line(c.condition));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(slurp(dir.file("TALPO.OUT")), both_records);
    }
}

TEST(ChildRun, ExceptionReportForAFaultNothingHandles) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "needs a trapped invalid operation";
#endif
    const std::string h = "0x[0-9a-f]{8}";
    const std::regex shape(
        "The instruction at " + h + " caused an invalid operation floating point\nexception.\n"
        "Exception fielded by " + h + "\n"
        "EAX=" + h + " EBX=" + h + " ECX=" + h + " EDX=" + h + "\n"
        "ESI=" + h + " EDI=" + h + " EBP=" + h + " ESP=" + h + "\n"
        "EIP=" + h + " EFL=" + h + " CS =" + h + " SS =" + h + "\n"
        "DS =" + h + " ES =" + h + " FS =" + h + " GS =" + h + "\n"
        "Stack dump \\(SS:ESP\\)\n"
        "((" + h + " ){6}\n)*(" + h + " ){0,5}(-stack end\n)?");
    // Invalid, but neither 0/0 nor any other operation with a report of its own.
    for (const char* mode : {"inf-minus-inf", "inf-by-inf"}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        Child r = run_child(dir, mode);
        EXPECT_EQ(r.status, 255);
        EXPECT_TRUE(std::regex_match(r.err, shape)) << r.err;
        std::string dump = r.err.substr(std::min(r.err.size(), r.err.find("Stack dump")));
        std::size_t words = 0;
        for (std::size_t at = dump.find("0x"); at != std::string::npos; at = dump.find("0x", at + 1)) ++words;
        EXPECT_LE(words, 72u);
        // Nothing is closed: the console's buffer is lost, the file has what was written out.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(slurp(dir.file("TALPO.OUT")), "record one\r\n");
    }
}

TEST(ChildRun, StackOverflowIsReportedFromAStackOfItsOwn) {
    TempDir dir;
    Child r = run_child(dir, "stack-overflow");
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(std::regex_search(r.err, std::regex("^A stack overflow was encountered at address 0x[0-9a-f]{8}\\.\n"
                                                    "Exception fielded by 0x[0-9a-f]{8}\n")))
        << r.err;
    EXPECT_EQ(slurp(dir.file("TALPO.OUT")), "record one\r\n");
}

TEST(ChildRun, InterruptEndsTheRunAfterTheOperationInProgress) {
    {
        SCOPED_TRACE("during a long sequence of writes");
        TempDir dir;
        Child r = run_child(dir, "interrupt-write", Out::pipe, {}, true);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "first prompt\r\n" + report_line(KO_05));
        std::string file = slurp(dir.file("TALPO.OUT"));
        ASSERT_EQ(file.compare(0, both_records.size(), both_records), 0);
        const std::string record = "a longer record, written again and again until the interrupt\r\n";
        std::string rest = file.substr(both_records.size());
        EXPECT_EQ(rest.size() % record.size(), 0u);
        for (std::size_t at = 0; at + record.size() <= rest.size(); at += record.size())
            ASSERT_EQ(rest.compare(at, record.size(), record), 0) << at;
    }
    {
        SCOPED_TRACE("at a console read");
        TempDir dir;
        Child r = run_child(dir, "interrupt-read", Out::pipe, {}, true);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "first prompt\r\n" + report_line(KO_05));
        EXPECT_EQ(slurp(dir.file("TALPO.OUT")), both_records);
    }
}

TEST(ChildRun, InterruptBetweenOperationsHasNoEffect) {
    TempDir dir;
    Child r = run_child(dir, "interrupt-between");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "first prompt\r\n");
    EXPECT_EQ(slurp(dir.file("TALPO.OUT")),
              both_records + "after the interrupt\r\nafter the interrupt\r\nafter the interrupt\r\n");
}

TEST(ChildRun, ClosedStandardOutputSendsTheReportToTheMessageBox) {
    TempDir dir;
    Child r = run_child(dir, "condition", Out::closed);
    EXPECT_EQ(r.status, 0);
    // No controlling terminal: the box's text goes to standard error, without CR.
    EXPECT_EQ(r.err, "*ERR* IO-09 file operation failed: unknown error\n");
    EXPECT_FALSE(fs::exists(dir.file("TALPO.OUT")));
}

TEST(ChildRun, MessageBoxOnTheTerminalWaitsForEnter) {
    TempDir dir;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(1);
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        execl(TERMINATION_CHILD, TERMINATION_CHILD, "condition", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string screen;
    auto read_screen = [&](std::string_view until) {
        auto start = std::chrono::steady_clock::now();
        while (screen.find(until) == std::string::npos &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
            pollfd fd{master, POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0) continue;
            char buf[1024];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;  // the terminal is gone with the child
            screen.append(buf, static_cast<std::size_t>(n));
        }
    };
    read_screen("[ OK ]");
    EXPECT_NE(screen.find("*ERR* IO-09 file operation failed: unknown error"), std::string::npos) << screen;
    int ws = 0;
    poll(nullptr, 0, 50);  // time enough for a run that does not wait to end
    EXPECT_EQ(waitpid(pid, &ws, WNOHANG), 0) << "the run did not wait for the box";
    EXPECT_EQ(write(master, "\n", 1), 1);
    read_screen("<end>");
    ASSERT_EQ(waitpid(pid, &ws, 0), pid);
    ::close(master);
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
}

TEST(ChildRun, ConsoleToAFileWhileStandardOutputIsClosed) {
    TempDir dir;
    Child r = run_child(dir, "condition", Out::closed, {{"-3", dir.file("console.txt").string()}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(slurp(dir.file("console.txt")), "first prompt\r\n");
    EXPECT_EQ(slurp(dir.file("TALPO.OUT")), both_records);
    EXPECT_EQ(r.err, "*ERR* IO-09 file operation failed: end of file\n");
}

TEST(ChildRun, FullStandardOutputLosesTheReport) {
    TempDir dir;
    Child r = run_child(dir, "condition", Out::full);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists(dir.file("TALPO.OUT")));
}

}  // namespace
