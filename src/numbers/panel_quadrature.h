// The density exp(-x^2)/sqrt(pi) and its integral over one panel of the
// grid: the mean of a 6-point and a 7-point Gauss-Legendre rule.
#pragma once

namespace talpo {

// exp(-x^2)/sqrt(pi) with the program's exponential.
double density(double x);

struct PanelResult {
    double estimate;    // R, the mean of the two rules
    double difference;  // D, the 7-point estimate minus the 6-point one
};

// The panel [a, b], a <= b. No state is kept between calls.
PanelResult panel_quadrature(double a, double b);

}  // namespace talpo
