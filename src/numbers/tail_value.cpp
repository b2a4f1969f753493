/*
 * Evaluates the tail integral for a negative z as an alternating series times a closed-form
 * factor; tail_value() combines the two.
 */
#include "numbers/tail_value.h"

#include "numbers/exponential.h"
#include "conditions/conditions.h"

namespace talpo {

namespace {

constexpr double sqrt_pi = 1.772453850905516;
constexpr double term_threshold = 1.0e-15;
constexpr int term_limit = 1001;

}  // namespace

double asymptotic_tail_series(double z, int* terms) {
    double s = 1.0;
    double t = 1.0;
    const double q = (z * z) * 2.0;
    int k = 1;
    int sign = -1;
    int added = 0;
    do {
        // For z = -6, q is 72: the first terms are 1/72, then 3/5184. Terms shrink only while k
        // stays below q.
        t = (double(k) * t) / q;
        if (k > term_limit) raise_stop(" TALPO NOT CONVERGING ");
        s = s + double(sign) * t;
        ++added;
        k += 2;
        sign = -sign;
    } while (t > term_threshold);
    if (terms != nullptr) *terms = added;
    return s;
}

double tail_value(double z) {
    const double e = exponential(-(z * z));
    const double s = asymptotic_tail_series(z);
    return -((s * e) / ((z * 2.0) * sqrt_pi));
}

}  // namespace talpo
