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
#include <new>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "test_support.h"
#include "textio/channels.h"
#include "conditions/conditions.h"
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

// The characters are copied into a string of their own, so the result stays valid whatever
// condition_code returned the view from, and the helpers below can join it with other text.
std::string code_of(Condition c) { return std::string(condition_code(c).view()); }

// --- the catalogue ---

TEST(Catalogue, CodesAreTheGroupAndTheNumberInTwoDigitsOrThree) {
    // The pairs sit around the places where the width changes: 1, 3 and 9 get a leading zero, 99
    // still has two digits, and 100 is the first number with three. A number is never cut, so 230
    // stays 230.
    const std::pair<Condition, const char*> cases[] = {
        {CP_01, "CP-01"},
        {{ConditionGroup::EX, 3}, "EX-03"},
        {IO_38, "IO-38"},
        {{ConditionGroup::MS, 99}, "MS-99"},
        {{ConditionGroup::MS, 100}, "MS-100"},
        {{ConditionGroup::MS, 230}, "MS-230"},
        {{ConditionGroup::SV, 9}, "SV-09"},
    };
    for (const auto& [condition, code] : cases) EXPECT_EQ(code_of(condition), code);
}

// The whole report line of every condition the program can raise, as a user
// sees it; the texts are the program's own and must not drift.
TEST(Catalogue, EveryReportLineAsWritten) {
    // The argument goes into the text of those conditions that have a place for one, which here is
    // IO-09. The expected line is written without its CR LF, which the loop below adds.
    struct Case {
        Condition condition;
        const char* argument;
        const char* line;
    };
    const Case cases[] = {
        {CP_01, "", "*ERR* CP-01 fault in the program: memory access violation, illegal instruction or floating-point stack"},
        {IO_07, "", "*ERR* IO-07 invalid character or number in the input"},
        {IO_09, "end of file", "*ERR* IO-09 file operation failed: end of file"},
        {IO_09, "Permission denied", "*ERR* IO-09 file operation failed: Permission denied"},
        {IO_11, "", "*ERR* IO-11 a number was expected, but the input holds a logical, character or complex value"},
        {IO_12, "", "*ERR* IO-12 more than one record written to an internal record"},
        {IO_16, "", "*ERR* IO-16 read after the end of the input"},
        {IO_24, "", "*ERR* IO-24 channel number greater than 999"},
        {IO_26, "", "*ERR* IO-26 negative channel number"},
        {IO_30, "", "*ERR* IO-30 read or write not allowed on this channel (the file is read-only or write-only)"},
        {IO_37, "", "*ERR* IO-37 integer value out of range in the input"},
        {IO_38, "", "*ERR* IO-38 real value out of range in the input"},
        {KO_01, "", "*ERR* KO-01 floating-point division by zero"},
        {KO_02, "", "*ERR* KO-02 floating-point overflow"},
        {KO_04, "", "*ERR* KO-04 integer division by zero"},
        {KO_05, "", "*ERR* KO-05 interrupted by the user"},
        {KO_06, "", "*ERR* KO-06 floating-point value too large for an integer"},
        {LI_01, "", "*ERR* LI-01 logarithm of a negative number"},
        {LI_03, "", "*ERR* LI-03 square root of a negative number"},
        // An argument where the text has no place for one is not shown.
        {KO_01, "ignored", "*ERR* KO-01 floating-point division by zero"},
        // Never raised: one text for all of them.
        {{ConditionGroup::FM, 1}, "", "*ERR* FM-01 run-time error"},
        {{ConditionGroup::MS, 230}, "", "*ERR* MS-230 run-time error"},
    };
    // Each case gets a platform and a Runtime of its own, because the output accumulates in the
    // platform and the Runtime remembers how its first report was delivered. The device kind is
    // set before the Runtime is made. The returned 0 is the exit status of a run whose report was
    // delivered.
    for (const Case& c : cases) {
        FakePlatform p;
        p.standard_kind[1] = platform::DeviceKind::other;
        Runtime rt(p);
        EXPECT_EQ(report_condition(rt, c.condition, c.argument), 0);
        EXPECT_EQ(p.output, std::string(c.line) + "\r\n");
    }
}

// --- which faults are reports ---

TEST(FaultDecision, FollowsTheTableOfFaults) {
    // The record's invalid field matters only for float_invalid, where it says which operation was
    // attempted. For example, zero_by_zero gives KO-01 like a true division by zero, while unknown
    // leads to the exception report.
    struct Case {
        Kind kind;
        Invalid invalid;
        FaultOutcome outcome;
        Condition condition;
    };
    // In the rows that are not reports the last column is only a filler: the loop compares the
    // condition when the outcome is a report and at no other time, so the CP_01 beside X or go_on
    // claims nothing.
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

// The handler the backends are given decides for them: a trap that goes on
// writes nothing and leaves the run as it was; a report ends it in order; the
// rest is the exception report.
TEST(FaultDecision, TheArmedHandlerTellsTheBackendWhatToDo) {
    // The field exit_status is compared only when the run is not to go on, so the 0 in the
    // integer_overflow row is not checked. The -1 of the exception report is what a parent process
    // sees as 255, since only the low eight bits of a status reach it; the child tests below
    // expect that number.
    struct Case {
        Kind kind;
        bool go_on;
        int exit_status;
        const char* output;
        bool exception_report;
    };
    const Case cases[] = {
        {Kind::integer_overflow, true, 0, "", false},
        {Kind::float_divide_by_zero, false, 0, "*ERR* KO-01 floating-point division by zero\r\n", false},
        {Kind::float_underflow, false, -1, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        FakePlatform p;
        platform::FaultVerdict verdict;
        // An ASSERT in the lambda leaves only the lambda, not the test. If no handler were armed,
        // went_on would stay false and the check after run_program would fail too, before the
        // verdict is relied upon.
        bool went_on = false;
        // The handler is called here as an ordinary function, so it returns to the body, which
        // then ends normally. The status of run_program is therefore 0 in each case, even where
        // the verdict asks for -1; acting on the verdict is the work of a real backend. For the
        // report case the output also shows that the normal end adds nothing after the report
        // line.
        const int status = run_program(p, [&](Runtime&) {
            ASSERT_NE(p.fault_handler, nullptr);
            FaultRecord f;
            f.kind = c.kind;
            verdict = p.fault_handler(f);
            went_on = true;
        });
        EXPECT_TRUE(went_on);
        EXPECT_EQ(verdict.go_on, c.go_on);
        if (!c.go_on) {
            EXPECT_EQ(verdict.exit_status, c.exit_status);
        }
        EXPECT_EQ(status, 0);
        EXPECT_EQ(p.output, c.output);
        // The exception report goes to standard error, and only its presence is checked here. Its
        // wording is covered by the ExceptionReport tests.
        EXPECT_EQ(p.error_output.empty(), !c.exception_report);
    }
}

// --- the exception report's text ---

std::string format(const FaultRecord& f, std::uint64_t fielded_by) {
    // The formatter returns the number of characters it wrote, and the string is built from that
    // count, so no terminating zero is needed in the buffer.
    char buf[exception_report_capacity];
    return std::string(buf, format_exception_report(f, fielded_by, buf));
}

// With no registers in the record, the report is just the description and the line that tells who
// fielded the fault, with no stack dump after them. That lets each expected text be compared as a
// whole.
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
    // Every case fills in the same instruction, address and code, so the table also shows which of
    // them a description uses: the address only for an access violation, the code only for
    // Kind::other. Numbers are printed in lower case and padded to eight digits, as 0xABC becomes
    // 0x00000abc.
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

// Builds a record with all three register groups and a stack whose words tell their own position:
// word 0 is 0x10, word 6 is 0x16, word 71 is 0x57. A missing, repeated or misplaced word therefore
// shows in the dump. The callers ask for at most 72 words, and f.stack must have room for as many
// as are asked.
FaultRecord full_record(std::uint64_t sp, std::size_t words) {
    FaultRecord f;
    f.kind = Kind::access_violation;
    f.write_access = true;
    f.instruction = 0x00007F3A00401A2B;  // the report shows the low half
    f.address = 8;
    // Each flag admits one group of registers to the report. The control group holds EBP and ESP
    // as well as EIP, which is why those two are still printed when the integer registers are
    // absent.
    f.has_integer_registers = f.has_control_registers = f.has_segment_registers = true;
    // The upper half is there to be dropped: the report must show EAX=0x00000001, with no trace of
    // DEADBEEF.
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

// From 0x1234ffe8 to 0x12350000 there are 0x18 bytes, that is 24, or six words of four bytes,
// although the record offers 72. Each word is followed by a space, also the last one of a line,
// and the end mark then stands on a line of its own because the sixth word has closed the line
// before it.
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
    // The longest dump has 12 lines of 6 words, 72 in all, the last being 0x10 + 11 * 6 + 5 =
    // 0x57. No end mark is added here, because a dump stopped by the limit of 72 words has not
    // reached the end of the stack.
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
    // Three things can end a dump: the limit of 72 words, the next multiple of 65536, and the end
    // of the readable words. The + 4 keeps the pointer off the boundary, where the dump would be
    // empty, and leaves 65532 bytes ahead, far more than 72 words need. 0x7FFD1234FFF8 is 8 bytes
    // below a boundary, so two words fit. When a line is not full, the end mark follows on the
    // same line.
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
    // The pointer 0x1000FFF8 lies 8 bytes below a multiple of 65536, so the dump has two words,
    // although the record offers 72.
    FaultRecord f = full_record(0x1000FFF8, 72);
    f.has_integer_registers = false;
    f.has_segment_registers = false;
    std::string r = format(f, 0);
    EXPECT_EQ(r.find("EAX="), std::string::npos);
    EXPECT_EQ(r.find("DS ="), std::string::npos);
    // The search text runs across the line ends, so it also proves that an absent group leaves no
    // empty line behind: the EBP line follows directly on the one before it.
    EXPECT_NE(r.find("Exception fielded by 0x00000000\nEBP=0x00000007 ESP=0x1000fff8\nEIP="), std::string::npos);
    EXPECT_EQ(stack_part(r), "0x00000010 0x00000011 -stack end\n");

    f.has_control_registers = false;  // without a stack pointer there is no dump
    EXPECT_EQ(stack_part(format(f, 0)), "<none>");
}

// The formatter is given 10 of the 16 bytes. "The instru" fills those exactly, and the # at index
// 10 must survive, which shows that nothing, not even a terminating zero, is written past the
// span.
TEST(ExceptionReport, CutAtTheEndOfASmallBuffer) {
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    std::size_t n = format_exception_report(full_record(0x1000, 72), 0, std::span<char>(buf, 10));
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(std::string(buf, 11), "The instru#");
}

// --- reports, stops and the orderly end, in-process ---

struct Harness {
    // The platform is declared before the Runtime that refers to it, so it is built first and
    // destroyed last. Changing the order would leave the Runtime with a dead platform while it is
    // being destroyed.
    FakePlatform p;
    std::optional<Runtime> rt;
    Harness() { p.standard_kind[1] = platform::DeviceKind::other; }  // standard output to a file: buffered
    // The Runtime is made at the first call and kept from then on. A test can therefore still
    // change the platform's device kinds, handles and faults after constructing the Harness, as
    // long as it does so before the first call of runtime(), console() or table_record().
    Runtime& runtime() {
        if (!rt) rt.emplace(p);
        return *rt;
    }
    // Writes one console record: without a channel number begin_output addresses the console. The
    // three calls belong together and in this order, since end_output completes the record.
    void console(std::string_view text) {
        begin_output(runtime());
        put_text(runtime(), text);
        end_output(runtime());
    }
    // Writes one record to channel 1. The tests open that channel as TALPO.OUT before they call
    // this.
    void table_record(std::string_view text) {
        begin_output(runtime(), 1);
        put_text(runtime(), text);
        end_output(runtime());
    }
};

TEST(Report, OneLineAfterTheConsoleOutputHeldBeforeIt) {
    // The result must be the same whether the console text is held in a buffer, as for a file, or
    // standard output is a character device. The kind replaces the one set by the Harness and is
    // set before the Runtime exists.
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

TEST(Report, StopWritesItsTextUnchanged) {
    Harness r;
    r.console("prompt");
    EXPECT_EQ(stop_with_message(r.runtime(), " TALPO NOT CONVERGING "), 0);
    EXPECT_EQ(r.p.output, "prompt\r\n TALPO NOT CONVERGING \r\n");
    // The text has 22 characters, counting the blank at either end, and CR LF makes 24. The size
    // of the last write shows that text and line end go out together and that the blanks are not
    // trimmed.
    EXPECT_EQ(r.p.writes(1).back().size(), 24u);
}

TEST(Report, EarlyEndIsTheReportOrTheStopItCarries) {
    // Two harnesses are used because each call ends a run, and each output can then be compared as
    // a whole.
    Harness a, b;
    EXPECT_EQ(finish_early(a.runtime(), EarlyEnd::condition(IO_30)), 0);
    EXPECT_EQ(a.p.output, std::string("*ERR* IO-30 ") + std::string(condition_text(IO_30)) + "\r\n");
    EXPECT_EQ(finish_early(b.runtime(), EarlyEnd::stop("text")), 0);
    EXPECT_EQ(b.p.output, "text\r\n");
}

// Memory that cannot be had, wherever the run needs it, is told as a buffer
// that cannot be had: a report and the orderly end, never an abort.
TEST(Report, MemoryThatCannotBeHadIsIO09OutOfMemory) {
    FakePlatform p;
    p.standard_kind[1] = platform::DeviceKind::other;
    // The exception leaves the body after a console record and a file record have been written.
    // run_program has to turn it into a report, and both records must still come out, the
    // console's before the report line.
    const int status = run_program(p, [](Runtime& rt) {
        begin_output(rt);
        put_text(rt, "prompt");
        end_output(rt);
        open_file_channel(rt, 1, "TALPO.OUT");
        begin_output(rt, 1);
        put_text(rt, "first");
        end_output(rt);
        throw std::bad_alloc();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(p.output, "prompt\r\n*ERR* IO-09 file operation failed: out of memory\r\n");
    EXPECT_EQ(p.file("TALPO.OUT").bytes, "first\r\n");
}

TEST(Report, EveryRecordWrittenIsInTheFileAfterTheReport) {
    Harness r;
    r.console("prompt");
    open_file_channel(r.runtime(), 1, "TALPO.OUT");
    r.table_record("first");
    r.table_record("second");  // still in the file stream's buffer
    report_condition(r.runtime(), KO_01);
    EXPECT_EQ(r.p.file("TALPO.OUT").bytes, "first\r\nsecond\r\n");
    // The report does not merely flush the file, it closes it, so the handle must no longer be
    // open.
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
    // Standard output counts as a file here, so this text stays in the buffer and uses up no
    // write. The fault armed above thus still waits for the next write, which is the file's last
    // buffer during the closing.
    r.console("held in the console buffer");
    // The failure is held back until the console's text is out, so the report line comes last. The
    // status stays 0 because that report reached standard output. The second record is lost with
    // the failed write, and the file keeps only the first.
    EXPECT_EQ(end_run(r.runtime(), 0), 0);
    EXPECT_EQ(r.p.output, "prompt\r\nheld in the console buffer\r\n*ERR* IO-09 file operation failed: No space left on device\r\n");
    EXPECT_EQ(r.p.file("TALPO.OUT").bytes, "first\r\n");
}

TEST(MessageBox, StandardOutputWithoutAHandleAtTheFirstReport) {
    Harness r;
    r.p.standard_invalid[1] = true;
    Runtime& rt = r.runtime();
    report_condition(rt, IO_09, "unknown error");
    // The first report settles the mode, and it holds for the rest of the run. The stop message
    // that follows is therefore shown in a second box and is not added to the first.
    EXPECT_EQ(rt.report.mode, ReportState::Mode::message_box);
    // Every later report too, each in a box of its own.
    stop_with_message(rt, "line one\r\nline two");
    // This must be an ASSERT, since the lines below index the vector. In a box the CR characters
    // are dropped: "line one\r\nline two" and its line end become "line one\nline two\n".
    ASSERT_EQ(r.p.message_boxes.size(), 2u);
    EXPECT_EQ(r.p.message_boxes[0], "*ERR* IO-09 file operation failed: unknown error\n");
    EXPECT_EQ(r.p.message_boxes[1], "line one\nline two\n");
    EXPECT_EQ(r.p.output, "");
}

TEST(MessageBox, APieceThatWouldOverflowTheBufferIsDroppedWhole) {
    // The text and the line end are separate pieces, and together they may take 1023 characters.
    // With 1022 letters the line end still fits; with 1023 it is the piece that is dropped; with
    // 1024 the text itself is dropped and only the line end remains. A piece is never shown in
    // part.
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
    // This first message reaches standard output and so fixes the mode as console. When the handle
    // becomes invalid afterwards, the next report is lost to standard output but still opens no
    // box.
    stop_with_message(rt, "first");
    r.p.standard_invalid[1] = true;
    report_condition(rt, KO_01);
    EXPECT_EQ(rt.report.mode, ReportState::Mode::console);
    EXPECT_TRUE(r.p.message_boxes.empty());
    EXPECT_EQ(r.p.output, "first\r\n");
}

// A report that reaches neither standard output nor a box is on standard
// error as well, and the run's status is 1; one that reached either keeps 0.
TEST(LostReport, GoesToStandardErrorAndTheStatusIs1) {
    using Fault = FakePlatform::Fault;
    using Op = FakePlatform::Op;
    // The faults and the invalid handle describe how delivery is hindered; the status, the boxes
    // and the text on standard error are what must come of it. Only the rows where neither
    // standard output nor a box took the report expect status 1.
    struct Case {
        const char* what;
        bool report_first;  // a stop message gets through before the failure
        bool invalid_output;
        std::vector<Fault> faults;
        int status;
        std::vector<std::string> boxes;
        const char* on_error;
    };
    // The fault is tied to handle 1, so the same line can still get through to standard error. The
    // second fault starts at write 2, because in its case the stop message is the first write and
    // has to succeed.
    Fault stdout_fails = Fault::fail(Op::write, 1, platform::SysError::no_space, true);
    stdout_fails.handle = 1;
    Fault later_fails = Fault::fail(Op::write, 2, platform::SysError::io_error, true);
    later_fails.handle = 1;
    // A line turned away by standard output keeps its CR LF on standard error. The text of a box
    // that could not be shown has already lost its CR, which is why that row expects a plain line
    // feed.
    const char* line = "*ERR* KO-01 floating-point division by zero\r\n";
    const Case cases[] = {
        {"a handle that fails", false, false, {stdout_fails}, 1, {}, line},
        {"failing after an earlier report", true, false, {later_fails}, 1, {}, line},
        {"no handle at the first report: a box", false, true, {}, 0,
         {"*ERR* KO-01 floating-point division by zero\n"}, ""},
        {"a box that cannot be shown", false, true, {Fault::fail(Op::show_message_box, 1, platform::SysError::unknown)},
         1, {}, "*ERR* KO-01 floating-point division by zero\n"},
        {"reached standard output", false, false, {}, 0, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness r;
        // The faults and the handle must be in place before runtime() is called for the first
        // time.
        r.p.faults = c.faults;
        r.p.standard_invalid[1] = c.invalid_output;
        Runtime& rt = r.runtime();
        if (c.report_first) {
            EXPECT_EQ(stop_with_message(rt, "first"), 0);
        }
        EXPECT_EQ(report_condition(rt, KO_01), c.status);
        EXPECT_EQ(r.p.message_boxes, c.boxes);
        EXPECT_EQ(r.p.error_output, c.on_error);
    }
}

// --- whole runs in a child process ---

namespace fs = std::filesystem;
using test::TempDir;
using test::slurp;
using Out = test::Child::Output;

// Runs the child program in dir with the given mode, without a controlling
// terminal, standard input an open but silent pipe. With interrupt, SIGINT is
// sent once the child marks on standard error that it has got there, and
// again every 20 ms until it ends.
test::ChildResult run_child(const TempDir& dir, const std::string& mode, Out out = Out::pipe,
                            std::vector<std::pair<std::string, std::string>> env = {}, bool interrupt = false) {
    test::Child c;
    c.argv = {TERMINATION_CHILD, mode};
    c.dir = dir.path();
    c.output = out;
    c.env = std::move(env);
    // In a session of its own the child has no terminal on which a message box could wait for
    // Enter. Without this, a test run started from a terminal could stop there, and the box text
    // would not be on standard error, where the tests look for it.
    c.new_session = true;
    // Zero means that no signal is sent.
    c.signal_after_mark = interrupt ? SIGINT : 0;
    // A child that hangs is given up after 20 seconds. The interrupt tests look at timed_out
    // first, because the other results of such a child mean nothing.
    c.timeout = std::chrono::seconds(20);
    return test::run(c);
}

// Builds the expected line from the catalogue's own text, putting the argument in the place of %s;
// without an argument the place just disappears. So IO_09 with "end of file" gives "*ERR* IO-09
// file operation failed: end of file" and CR LF. The wording itself is pinned down by the
// Catalogue tests, not by the users of this helper.
std::string report_line(Condition c, std::string_view argument = {}) {
    std::string text(condition_text(c));
    if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, argument);
    return "*ERR* " + code_of(c) + " " + text + "\r\n";
}

// What TALPO.OUT holds after an orderly end. The second record is still in a buffer when the run
// ends, so a file with only "record one" is the sign of a run that ended without closing.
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
    // Both kinds of output must show the same: the prompt first, then the line if there is one,
    // and nothing on standard error. The normal mode has an empty line and serves as the
    // comparison without any report.
    for (Out out : {Out::pipe, Out::file}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.mode) + (out == Out::pipe ? " to a pipe" : " to a file"));
            TempDir dir;
            test::ChildResult r = run_child(dir, c.mode, out);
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
    // A fault with a report of its own still counts as an orderly end: status 0, the prompt ahead
    // of the report line, and both records in the file.
    for (const Case& c : cases) {
#if !defined(__x86_64__) && !defined(__i386__)
        // No floating-point or integer-division traps there, and the trap
        // instruction is a breakpoint, not an illegal instruction.
        if (c.x86_only) continue;
#endif
        SCOPED_TRACE(c.mode);
        TempDir dir;
        test::ChildResult r = run_child(dir, c.mode);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "first prompt\r\n" + report_line(c.condition));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(slurp(dir.file("TALPO.OUT")), both_records);
    }
}

// Each "0x" and eight hex digits becomes "#", so that a report's shape is a
// plain string to compare.
std::string masked(const std::string& text) {
    // Only lower-case digits are accepted, as the report writes them. A number in upper case would
    // stay unmasked and so fail the comparison.
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        // The length is checked before the digits are read, so a "0x" near the end of the text is
        // copied as it is and nothing is read beyond it. For example, 0x00401a2b becomes #, while
        // 0x123456789 becomes #9, so a number with too many digits still shows.
        bool word = text.compare(i, 2, "0x") == 0 && i + 10 <= text.size();
        for (std::size_t j = i + 2; word && j < i + 10; ++j) word = hex(text[j]);
        if (word) {
            out += '#';
            i += 10;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// A stack dump as written: lines of six words, then at most five, then the
// mark of the stack's end where the dump reached it.
bool is_stack_dump(std::string dump) {
    // The mark is optional, because a dump that stops at its limit of words has none. It is
    // removed first, so that what remains consists of words and line ends only; the parameter is a
    // copy and may be shortened.
    const std::string end_mark = "-stack end\n";
    if (dump.size() >= end_mark.size() && dump.compare(dump.size() - end_mark.size(), end_mark.size(), end_mark) == 0)
        dump.resize(dump.size() - end_mark.size());
    std::size_t at = 0;
    // Each line that is closed by a line end must have exactly six masked words, every one
    // followed by a space.
    for (std::size_t line; (line = dump.find('\n', at)) != std::string::npos; at = line + 1)
        if (dump.substr(at, line - at) != "# # # # # # ") return false;
    // What is left after the last line end is an unfinished line of at most five words, two
    // characters each, hence the 10. It is empty when the mark stood on its own line or the dump
    // ended with a full one. For "# # # # # # \n# -stack end\n" the rest is "# ", which passes.
    const std::string last = dump.substr(at);
    if (last.size() % 2 != 0 || last.size() > 10) return false;
    for (std::size_t i = 0; i < last.size(); i += 2)
        if (last.compare(i, 2, "# ") != 0) return false;
    return true;
}

TEST(ChildRun, ExceptionReportForAFaultNothingHandles) {
#if !defined(__x86_64__) && !defined(__i386__)
    GTEST_SKIP() << "needs a trapped invalid operation";
#endif
    // The numbers differ from run to run, so they are compared as # only. All register groups are
    // expected, since the record of a real fault on these processors holds them.
    const std::string head =
        "The instruction at # caused an invalid operation floating point\nexception.\n"
        "Exception fielded by #\n"
        "EAX=# EBX=# ECX=# EDX=#\n"
        "ESI=# EDI=# EBP=# ESP=#\n"
        "EIP=# EFL=# CS =# SS =#\n"
        "DS =# ES =# FS =# GS =#\n"
        "Stack dump (SS:ESP)\n";
    // Invalid, but neither 0/0 nor any other operation with a report of its own.
    for (const char* mode : {"inf-minus-inf", "inf-by-inf"}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        test::ChildResult r = run_child(dir, mode);
        EXPECT_EQ(r.status, 255);
        const std::string shape = masked(r.err);
        // The prefix must be tested first: with a shape shorter than the head, substr would throw,
        // and the && keeps it from being called.
        EXPECT_TRUE(shape.compare(0, head.size(), head) == 0 && is_stack_dump(shape.substr(head.size()))) << r.err;
        // If the heading is missing, find returns npos, which substr would answer with an
        // exception. Taking the smaller of the two gives an empty dump instead, and the count
        // below is then 0.
        std::string dump = r.err.substr(std::min(r.err.size(), r.err.find("Stack dump")));
        std::size_t words = 0;
        // Every word starts with 0x, so counting these gives the number of words. is_stack_dump
        // checks only the shape of the lines and would accept any number of them.
        for (std::size_t at = dump.find("0x"); at != std::string::npos; at = dump.find("0x", at + 1)) ++words;
        EXPECT_LE(words, 72u);
        // Nothing is closed: the console's buffer is lost, the file has what was written out.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(slurp(dir.file("TALPO.OUT")), "record one\r\n");
    }
}

TEST(ChildRun, StackOverflowIsReportedFromAStackOfItsOwn) {
    TempDir dir;
    test::ChildResult r = run_child(dir, "stack-overflow");
    EXPECT_EQ(r.status, 255);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // report begins with these two lines. The registers and the dump after them are left
    // unchecked.
    EXPECT_EQ(masked(r.err).rfind("A stack overflow was encountered at address #.\nException fielded by #\n", 0), 0u)
        << r.err;
    EXPECT_EQ(slurp(dir.file("TALPO.OUT")), "record one\r\n");
}

TEST(ChildRun, InterruptEndsTheRunAfterTheOperationInProgress) {
    {
        SCOPED_TRACE("during a long sequence of writes");
        TempDir dir;
        test::ChildResult r = run_child(dir, "interrupt-write", Out::pipe, {}, true);
        // An ASSERT, because the output and file of a child that never noticed the interrupt would
        // only lead to misleading failures further down.
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "first prompt\r\n" + report_line(KO_05));
        std::string file = slurp(dir.file("TALPO.OUT"));
        ASSERT_EQ(file.compare(0, both_records.size(), both_records), 0);
        const std::string record = "a longer record, written again and again until the interrupt\r\n";
        // How many records were written depends on when the signal arrived, so the number is left
        // open, and none at all would pass. Each takes 62 bytes with its CR LF, and a remainder
        // would mean that the interrupt had cut a record in two.
        std::string rest = file.substr(both_records.size());
        EXPECT_EQ(rest.size() % record.size(), 0u);
        for (std::size_t at = 0; at + record.size() <= rest.size(); at += record.size())
            ASSERT_EQ(rest.compare(at, record.size(), record), 0) << at;
    }
    {
        SCOPED_TRACE("at a console read");
        TempDir dir;
        // The child's standard input is a pipe on which nothing arrives, so the read cannot finish
        // by itself. The run can end here only because the interrupt breaks off the wait.
        test::ChildResult r = run_child(dir, "interrupt-read", Out::pipe, {}, true);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "first prompt\r\n" + report_line(KO_05));
        EXPECT_EQ(slurp(dir.file("TALPO.OUT")), both_records);
    }
}

TEST(ChildRun, InterruptBetweenOperationsEndsTheNextOneAfterItsRecord) {
    TempDir dir;
    // No interrupt is requested from run_child, so no signal comes from the parent and the mode
    // itself has to bring it about. The write that follows must still complete its record before
    // the run ends with KO-05.
    test::ChildResult r = run_child(dir, "interrupt-between");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "first prompt\r\n" + report_line(KO_05));
    EXPECT_EQ(slurp(dir.file("TALPO.OUT")), both_records + "after the interrupt\r\n");
}

TEST(ChildRun, ClosedStandardOutputSendsTheReportToTheMessageBox) {
    TempDir dir;
    // In this mode the run normally ends with "end of file". With standard output closed it
    // already fails at the prompt, hence the different argument in the report, and TALPO.OUT has
    // not been created by then.
    test::ChildResult r = run_child(dir, "condition", Out::closed);
    EXPECT_EQ(r.status, 0);
    // No controlling terminal: the box's text goes to standard error, without CR.
    EXPECT_EQ(r.err, "*ERR* IO-09 file operation failed: unknown error\n");
    EXPECT_FALSE(fs::exists(dir.file("TALPO.OUT")));
}

TEST(ChildRun, MessageBoxOnTheTerminalWaitsForEnter) {
    TempDir dir;
    int master = -1;
    // The child gets a new pseudo-terminal as its controlling terminal, and the parent holds the
    // other end as screen and keyboard. The child closes its standard output before it starts the
    // program, so the report needs a box, and this time there is a terminal to show it on.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(1);
        // The forked copy of the test program must leave by _exit, since exit would run the test
        // program's own cleanup a second time. The codes 126 and 127 tell a failed chdir from a
        // failed start.
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        execl(TERMINATION_CHILD, TERMINATION_CHILD, "condition", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string screen;
    // Collects the terminal's output until the wanted text has appeared, ten seconds have passed
    // or the terminal is gone. Each poll waits at most 100 ms, so the time limit is looked at
    // again even if nothing arrives. The text is kept in screen from one call to the next, and
    // each call has its own ten seconds.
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
    // With WNOHANG, 0 means that the child is still running. Any other result would mean that it
    // ended without waiting for the key.
    EXPECT_EQ(waitpid(pid, &ws, WNOHANG), 0) << "the run did not wait for the box";
    // The line feed stands for the Enter key and lets the box go.
    EXPECT_EQ(write(master, "\n", 1), 1);
    // No check depends on <end> being found. The call goes on reading until the terminal closes,
    // or for ten seconds at most, so that output the child still has to write is taken in before
    // the blocking waitpid.
    read_screen("<end>");
    ASSERT_EQ(waitpid(pid, &ws, 0), pid);
    ::close(master);
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
}

TEST(ChildRun, ConsoleToAFileWhileStandardOutputIsClosed) {
    TempDir dir;
    // The environment variable named -3 sends the console to a file, so the prompt succeeds and
    // the run reaches its usual "end of file". The report does not follow the console there: it
    // still looks for standard output, finds it closed and takes the way of the message box, which
    // ends on standard error.
    test::ChildResult r = run_child(dir, "condition", Out::closed, {{"-3", dir.file("console.txt").string()}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(slurp(dir.file("console.txt")), "first prompt\r\n");
    EXPECT_EQ(slurp(dir.file("TALPO.OUT")), both_records);
    EXPECT_EQ(r.err, "*ERR* IO-09 file operation failed: end of file\n");
}

// A report nobody would see is a failure told as success: it goes to
// standard error as well, and the exit status is 1.
TEST(ChildRun, AReportThatCannotReachStandardOutputGoesToStandardErrorWithStatus1) {
    TempDir dir;
    // The prompt already meets the full device, so the report names that error and not the usual
    // "end of file", and TALPO.OUT is never created. Unlike the text of a box, the line on
    // standard error keeps its CR LF.
    test::ChildResult r = run_child(dir, "condition", Out::full);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, report_line(IO_09, "No space left on device"));
    EXPECT_FALSE(fs::exists(dir.file("TALPO.OUT")));
}

}  // namespace
