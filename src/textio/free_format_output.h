// Free-format output: one output list (begin_output, the items, end_output)
// becomes record text. Text items are placed unchanged; each double takes a
// 25-column field from format_double, starting a fresh record when it does not
// fit. A record ends only when something does not fit and at the end of the
// list, so an empty list writes one empty record.
#pragma once

#include <cstdint>
#include <string_view>

#include "textio/runtime.h"

namespace talpo {

void begin_output(Runtime& rt);                         // the console channel
void begin_output(Runtime& rt, std::int32_t channel);   // a numbered channel
void begin_output(Runtime& rt, ScratchRecord& scratch); // the scratch record
void put_text(Runtime& rt, std::string_view text);
void put_double(Runtime& rt, double v);
// Writes the current record and ends the operation; then a pending console
// interrupt ends the run with KO-05.
void end_output(Runtime& rt);

}  // namespace talpo
