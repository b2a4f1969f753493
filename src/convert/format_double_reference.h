// The 25-column field computed one extended operation at a time, exactly as
// the digit generation is stated: the slow reference that format_double is
// checked against, kept for the tests and the differential tool.
#pragma once

#include "convert/format_double.h"

namespace talpo {

// The same field as format_double(v), for every double.
DoubleField format_double_reference(double v);

}  // namespace talpo
