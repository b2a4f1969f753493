// Every way a run ends: the normal end, the stop with message, the run-time
// error report, and the start of the run that arms what leads to them.
//
// Nothing here ends the process: each operation returns the exit status, for
// main, or after a fault for the platform's fault handling to end the
// process with. Reports and stop messages go straight to the standard output handle,
// after the console output held before them; once a first write there finds no
// valid handle, they go to a message box for the rest of the run.
#pragma once

#include <functional>
#include <string_view>

#include "conditions/conditions.h"

namespace talpo {

class Runtime;
namespace platform {
class Platform;
}

// Flushes console output, writes "*ERR* CODE text" and CR LF, then end_run(0),
// which gives the run's report status (ReportState::status).
// argument fills the one place of the condition's text (IO-09: the status text).
int report_condition(Runtime& rt, Condition c, std::string_view argument = {});

// Flushes console output, writes text unchanged and CR LF, then end_run(0).
int stop_with_message(Runtime& rt, std::string_view text);

// The orderly end: every channel closed, newest first; a failure while closing
// one is reported and the closing goes on. Returns status; for status 0, the
// run's report status when a report was made, and 1 for a run whose report
// or stop message reached neither standard output nor a box.
int end_run(Runtime& rt, int status);

// The report or the stop that a caught EarlyEnd stands for, then end_run(0).
int finish_early(Runtime& rt, const EarlyEnd& e);

// The whole run: floating-point environment, fault and interrupt handling armed,
// body run; an EarlyEnd or a fault that has a report is finished as above,
// memory that cannot be had is IO-09 "out of memory", else end_run(0). Returns the exit status for main.
using RunBody = std::function<void(Runtime&)>;
int run_program(platform::Platform& p, const RunBody& body);

}  // namespace talpo
