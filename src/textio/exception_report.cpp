/*
 * Maps a fault to the outcome of the run and builds the text for faults that have no run-time
 * condition of their own. decide_fault looks only at the kind of fault and, for an invalid
 * operation, at its cause. format_exception_report passes one Text over the caller's buffer
 * through each step, first to describe and then to the register lines and the stack dump, so the
 * order of the appends is the layout. The has_ flags of the record decide which blocks appear.
 */
#include "textio/exception_report.h"

#include <string_view>

namespace talpo {

using platform::FaultRecord;
using Kind = FaultRecord::Kind;

FaultDecision decide_fault(const FaultRecord& f) {
    auto report = [](Condition c) { return FaultDecision{FaultOutcome::report, c}; };
    switch (f.kind) {
    case Kind::float_divide_by_zero: return report(KO_01);
    case Kind::float_overflow: return report(KO_02);
    case Kind::integer_divide_by_zero: return report(KO_04);
    case Kind::float_stack_overflow:
    case Kind::float_stack_underflow:
    case Kind::access_violation:
    case Kind::illegal_instruction: return report(CP_01);
    // The condition only fills the struct here, as it does in the last return; it has meaning for
    // FaultOutcome::report alone.
    case Kind::integer_overflow: return {FaultOutcome::go_on, CP_01};
    case Kind::float_invalid:
        switch (f.invalid) {
        case FaultRecord::Invalid::zero_by_zero: return report(KO_01);
        case FaultRecord::Invalid::to_integer: return report(KO_06);
        case FaultRecord::Invalid::square_root: return report(LI_03);
        case FaultRecord::Invalid::logarithm: return report(LI_01);
        // Leaves the inner switch only; the break after it leads to the exception report, as for
        // kinds without a case.
        case FaultRecord::Invalid::unknown: break;
        }
        break;
    default: break;
    }
    return {FaultOutcome::exception_report, CP_01};
}

namespace {

// Appends to a fixed buffer and stops quietly at its end.
class Text {
public:
    explicit Text(std::span<char> out) : out_(out) {}

    Text& operator<<(std::string_view s) {
        for (char c : s) {
            // Keeps length_ from passing the size of the buffer, so an empty span is accepted and
            // simply takes nothing.
            if (length_ == out_.size()) break;
            out_[length_++] = c;
        }
        return *this;
    }

    // "0x" and the low 32 bits in eight lower-case hexadecimal digits.
    Text& hex(std::uint64_t v) {
        char digits[10] = {'0', 'x'};
        // Fills from the right: i = 0 puts the lowest digit in digits[9], i = 7 the highest in
        // digits[2], so 0x1a2b gives 0x00001a2b.
        for (int i = 0; i < 8; ++i) digits[9 - i] = "0123456789abcdef"[(v >> (4 * i)) & 0xF];
        // The array has no terminating zero, so its length must be passed.
        return *this << std::string_view(digits, sizeof digits);
    }

    std::size_t length() const { return length_; }

private:
    std::span<char> out_;
    std::size_t length_ = 0;
};

// Kinds with a sentence of their own return from their case; the rest break out to the general
// text, which shows the raw code.
void describe(Text& t, const FaultRecord& f) {
    auto at = [&](std::string_view before, std::string_view after) {
        t << before;
        t.hex(f.instruction) << after;
    };
    switch (f.kind) {
    case Kind::access_violation:
        at("The instruction at ", " referenced memory ");
        t << "at ";
        t.hex(f.address) << ".\nThe memory could not be " << (f.write_access ? "written.\n" : "read.\n");
        return;
    case Kind::illegal_instruction: at("An illegal instruction was executed at address ", ".\n"); return;
    case Kind::float_denormal_operand:
        at("The instruction at ", " caused a denormal operand floating point\nexception.\n");
        return;
    case Kind::float_divide_by_zero:
        at("The instruction at ", " caused a division by zero floating point\nexception.\n");
        return;
    case Kind::float_inexact:
        at("The instruction at ", " caused an inexact value floating point\nexception.\n");
        return;
    case Kind::float_invalid:
        at("The instruction at ", " caused an invalid operation floating point\nexception.\n");
        return;
    case Kind::float_overflow: at("The instruction at ", " caused an overflow floating point exception.\n"); return;
    case Kind::float_stack_overflow:
        at("The instruction at ", " caused a stack overflow floating point\nexception.\n");
        return;
    case Kind::float_stack_underflow:
        at("The instruction at ", " caused a stack underflow floating point\nexception.\n");
        return;
    case Kind::float_underflow: at("The instruction at ", " caused an underflow floating point exception.\n"); return;
    case Kind::integer_divide_by_zero: at("An integer divide by zero was encountered at address ", ".\n"); return;
    case Kind::privileged_instruction: at("A privileged instruction was executed at address ", ".\n"); return;
    case Kind::stack_overflow: at("A stack overflow was encountered at address ", ".\n"); return;
    case Kind::integer_overflow:
    case Kind::other: break;
    }
    t << "The program encountered exception ";
    t.hex(f.code) << " at ";
    at("address ", " and\ncannot continue.\n");
}

}  // namespace

// No terminating zero is written; the caller must go by the returned length.
std::size_t format_exception_report(const FaultRecord& f, std::uint64_t fielded_by, std::span<char> out) {
    Text t(out);
    describe(t, f);
    t << "Exception fielded by ";
    t.hex(fielded_by) << "\n";

    auto reg = [&](std::string_view name, std::uint64_t v, std::string_view after) {
        t << name;
        t.hex(v) << after;
    };
    if (f.has_integer_registers) {
        reg("EAX=", f.ax, " ");
        reg("EBX=", f.bx, " ");
        reg("ECX=", f.cx, " ");
        reg("EDX=", f.dx, "\n");
        // This line stays open after EDI; EBP and ESP from the control registers complete it.
        reg("ESI=", f.si, " ");
        reg("EDI=", f.di, " ");
    }
    if (f.has_control_registers) {
        reg("EBP=", f.bp, " ");
        reg("ESP=", f.sp, "\n");
        reg("EIP=", f.ip, " ");
        reg("EFL=", f.flags, " ");
        reg("CS =", f.cs, " ");
        reg("SS =", f.ss, "\n");
    }
    if (f.has_segment_registers) {
        reg("DS =", f.ds, " ");
        reg("ES =", f.es, " ");
        reg("FS =", f.fs, " ");
        reg("GS =", f.gs, "\n");
    }
    // The dump starts at f.sp, so it depends on the control registers being present.
    if (f.has_control_registers) {
        t << "Stack dump (SS:ESP)\n";
        // Words the platform could not read count as beyond the end of the stack.
        for (std::size_t i = 0; i < FaultRecord::stack_capacity; ++i) {
            std::uint64_t address = f.sp + 4 * i;
            // The dump ends at the next multiple of 65536: with sp = 0x12fff0 it stops at i = 4,
            // address 0x130000. An sp that is not a multiple of 4 never meets one, and stack_words
            // or the capacity ends the loop. This test must come before f.stack[i] is read.
            if (address % 65536 == 0 || i >= f.stack_words) {
                t << "-stack end\n";
                break;
            }
            t.hex(f.stack[i]) << " ";
            // Six words to a line: breaks follow i = 5, 11 and so on.
            if (i % 6 == 5) t << "\n";
        }
    }
    return t.length();
}

}  // namespace talpo
