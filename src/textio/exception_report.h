// Faults: which of them end the run with a report, and the text of the
// exception report for the others.
//
// Both are pure functions of a FaultRecord, so that every backend, whatever its
// own record of a fault, gives the same decision and the same bytes. The
// formatting allocates nothing and calls nothing that is not safe in a signal
// handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/platform.h"
#include "conditions/conditions.h"

namespace talpo {

enum class FaultOutcome : std::uint8_t {
    report,            // ends the run as a run-time error report of `condition`
    go_on,             // noted; the run goes on (integer overflow trap)
    exception_report,  // the exception report, then exit status -1
};

struct FaultDecision {
    FaultOutcome outcome;
    Condition condition;  // for FaultOutcome::report
};

FaultDecision decide_fault(const platform::FaultRecord& f);

// Room for the longest report: description, fielded-by line, register lines and
// a full stack dump.
inline constexpr std::size_t exception_report_capacity = 2048;

// Writes the exception report of f into out and returns its length; a report
// longer than out is cut at out's end. fielded_by is the address of the
// routine that reports it.
std::size_t format_exception_report(const platform::FaultRecord& f, std::uint64_t fielded_by,
                                    std::span<char> out);

}  // namespace talpo
