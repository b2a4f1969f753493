// Free-format output of a double: the one fixed 25-column field in which the
// text layer writes every double.
#pragma once

#include <array>

namespace talpo {

inline constexpr int double_field_width = 25;
using DoubleField = std::array<char, double_field_width>;

// The field of v: its text right-justified, blanks on the left (always at
// least one). From 2^-11 up to below 10^6 the plain form with 16 decimals
// ("0.1000000000000000"); elsewhere the exponent form with 16 significant
// digits ("1.0764000000000000D-017"); zero and subnormals as "0.0000000000000000"
// without a sign; "inf", "nan" with "-" when the sign bit is set.
// The digits come from a fixed 64-bit binary computation, not from exact
// decimal rounding; the two differ only within about 1e-19 relative of a
// rounding boundary. Never fails, allocates nothing.
DoubleField format_double(double v);

// The fields of three values side by side at out[0 .. 74], as a table's
// record holds them. Each field is laid out by code of its own, so that the
// branches of one column do not share their history with the others'.
void put_three_fields(double first, double second, double third, char* out);

}  // namespace talpo
