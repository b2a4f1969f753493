// The one exponential of the program. It is not correctly rounded: the
// argument times log2(e) is rounded to double before the split into
// integer and fraction, and that rounding shows in the table's digits.
#pragma once

namespace talpo {

// e^x. Above 709.7827128933839 it raises KO-02; at or below
// -709.7827128933839 it is +0.0.
double exponential(double x);

}  // namespace talpo
