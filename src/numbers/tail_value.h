// The integral of the density from minus infinity to z < 0, from the
// asymptotic tail series; the start value of the table.
#pragma once

namespace talpo {

// The sum 1 - 1/(2z^2) + 1*3/(2z^2)^2 - ..., ended once a term is no longer
// above 1.0e-15. A series that does not settle by the term for k = 1001
// stops the run with " TALPO NOT CONVERGING ". If terms is given, it
// receives the number of terms added.
double asymptotic_tail_series(double z, int* terms = nullptr);

// exp(-z^2) / (2 |z| sqrt(pi)) times the series.
double tail_value(double z);

}  // namespace talpo
