// A double through its own text: the 25-column field free-format output gives
// it, read back as free-format input reads one double from a record holding
// that field alone. The read back rounds twice (to 64 bits, then to a double),
// so the result is not always the double nearest to the text, and it need not
// be the value written: this is how the table's grid points are rounded.
#pragma once

#include <optional>

#include "convert/format_double.h"
#include "convert/scan_fields.h"

namespace talpo {

// The value field's scan: syntax for a text that is no number ("inf", "nan",
// which a read would report as IO-07), range for one outside the normal
// doubles or above the positive limit (IO-38); otherwise the value read.
// Pure, allocates nothing.
RealScan read_back(const DoubleField& field);

inline RealScan round_through_text(double v) { return read_back(format_double(v)); }

// round_through_text(v) without the text, for zero, the subnormals and
// 2^-11 <= |v| < 8 (where the grid points live): empty wherever the shorter
// way cannot be sure of the same result (v near a rounding boundary of its
// last written digit, or outside that domain). Pure, allocates nothing.
std::optional<RealScan> try_fast_round_through_text(double v);

// The same status and bits as round_through_text(v) for every double: the
// shorter way where it is sure, the full one elsewhere.
RealScan fast_round_through_text(double v);

}  // namespace talpo
