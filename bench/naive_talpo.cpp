// The table run written the obvious way, for comparison only: the same
// algorithm and constants, with std::exp, snprintf and strtod in place of the
// exact exponential and decimal conversions. Its table is close to, not equal
// to, the real one.
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The product x * x is formed first and then negated, so the exponent is never above zero and the
// result never exceeds the constant factor.
double density(double x) { return std::exp(-(x * x)) * 0.5641895835477563; }

struct Panel {
    double estimate, difference;
};

// Two rules, of six and seven nodes, run over the same interval in one loop. Each integral is its
// sum times half the width, so 0.25 * w gives the mean of the two and 0.5 * w their signed
// difference, which can be negative.
Panel panel(double a, double b) {
    static const double x6[] = {0.9324695142031521, 0.6612093864662645, 0.2386191860831969};
    static const double w6[] = {0.1713244923791703, 0.3607615730481386, 0.4679139345726910};
    static const double x7[] = {0.9491079123427585, 0.7415311855993943, 0.4058451513773972};
    static const double w7[] = {0.1294849661688697, 0.2797053914892767, 0.3818300505051189};
    double c = (a + b) * 0.5, h = (b - a) * 0.5;
    // The seven-node rule has a node at the centre, added once here. The six-node rule has none,
    // so its sum starts at zero.
    double s6 = 0.0, s7 = 0.4179591836734694 * density(c);
    for (int i = 0; i < 3; ++i) {
        double x = h * x6[i];
        s6 = (density(c + x) + density(c - x)) * w6[i] + s6;
        x = h * x7[i];
        s7 = (density(c + x) + density(c - x)) * w7[i] + s7;
    }
    double w = b - a;
    return {((s6 + s7) * w) * 0.25, ((s7 - s6) * w) * 0.5};
}

// An alternating series summed until a term is at most 1e-15. For z = -6, q is 72 and the first
// terms are 1/72 and 3/72 of that. Terms shrink only while k is below q. With negative z the
// divisor is negative, so the leading minus makes the result positive.
double tail(double z) {
    double s = 1.0, t = 1.0, q = (z * z) * 2.0;
    int k = 1, sign = -1;
    do {
        t = (k * t) / q;
        if (k > 1001) {
            std::puts(" TALPO NOT CONVERGING ");
            std::exit(0);
        }
        s = s + sign * t;
        k += 2;
        sign = -sign;
    } while (t > 1.0e-15);
    return -((s * std::exp(-(z * z))) / ((z * 2.0) * 1.772453850905516));
}

// Width 25 pads on the left, so three fields and the two line-end bytes make a record of 77 bytes.
void field(FILE* f, double v) { std::fprintf(f, "%25.16E", v); }

}  // namespace

int main() {
    int n = 0, m = 0;
    std::puts(" ENTER THE NUMBER OF POINTS BEYOND -6");
    if (std::scanf("%d", &n) != 1) return 1;
    std::puts(" enter 1 to produce Talpo(z), 0 to produce AiGauss");
    if (std::scanf("%d", &m) != 1) return 1;
    FILE* out = std::fopen("TALPO.OUT", "wb");
    if (!out) return 1;
    const double z0 = -6.0;
    double f = tail(z0), e = f * 1.0e-15, third = e;
    if (m == 1) third = e * std::exp(z0 * z0);
    field(out, z0), field(out, std::exp(z0 * z0) * f), field(out, third), std::fputs("\r\n", out);
    // With n = 1000 the step is 0.006. For n of zero or less the loop does not run and the table
    // is the first record alone.
    double h = -(z0 / n), a = z0;
    char scratch[65];
    for (int i = 0; i < n; ++i) {
        // Seventeen significant digits identify a double, so with correctly rounded conversions b
        // equals a + h. The text trip is kept for its cost.
        std::snprintf(scratch, sizeof scratch, "%25.16E", a + h);
        double b = std::strtod(scratch, nullptr);
        Panel p = panel(a, b);
        f = f + p.estimate;
        e = e + p.difference;
        double g = f;
        if (m == 1) {
            third = std::exp(b * b);
            // Only the printed copy is scaled; f stays unscaled because the next panel is added to
            // it.
            g = f * third;
        } else {
            third = e;
        }
        field(out, b), field(out, g), field(out, third), std::fputs("\r\n", out);
        a = b;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
