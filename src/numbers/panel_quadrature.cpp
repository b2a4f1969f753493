#include "numbers/panel_quadrature.h"

#include <bit>
#include <cstdint>

#include "numbers/exponential.h"

namespace talpo {

namespace {

constexpr double inverse_sqrt_pi = 0.5641895835477563;
constexpr double centre_weight7 = 0.4179591836734694;

// Outermost node first; each node x stands for -x as well. W6[1], W6[3],
// X7[2] and W7[2] are one or two doubles away from the nearest doubles to
// the exact Gauss-Legendre values; the table's digits depend on these.
constexpr double nodes6[3] = {0.9324695142031521, 0.6612093864662645, 0.2386191860831969};
constexpr double weights6[3] = {0.1713244923791703, 0.3607615730481386, 0.4679139345726910};
constexpr double nodes7[3] = {0.9491079123427585, 0.7415311855993943, 0.4058451513773972};
constexpr double weights7[3] = {0.1294849661688697, 0.2797053914892767, 0.3818300505051189};

}  // namespace

double density(double x) { return exponential_of_negative_square(x) * inverse_sqrt_pi; }

PanelResult panel_quadrature(double a, double b) {
    const double c = (a + b) * 0.5;
    const double h = (b - a) * 0.5;
    // The thirteen arguments, their squares, the exponentials and the
    // densities, each a loop of its own: the squares and the products
    // vectorise, and each exponential starts from bits in memory and ends in
    // bits stored, its chain cut short at both ends, so that more of the
    // thirteen overlap. No double stays live across the exponential's rare
    // calls. Each value is the same operation on the same operands as in the
    // rule's own order.
    double x[13];
    x[0] = c;
    for (int i = 0; i < 3; ++i) {
        const double x6 = h * nodes6[i];
        x[1 + 4 * i] = c + x6;
        x[2 + 4 * i] = c - x6;
        const double x7 = h * nodes7[i];
        x[3 + 4 * i] = c + x7;
        x[4 + 4 * i] = c - x7;
    }
    uint64_t minus_square[13];
    for (int k = 0; k < 13; ++k) minus_square[k] = std::bit_cast<uint64_t>(-(x[k] * x[k]));
    double e[13];
    for (int k = 0; k < 13; ++k) e[k] = exponential_of_negative(minus_square[k]);
    double d[13];
    for (int k = 0; k < 13; ++k) d[k] = e[k] * inverse_sqrt_pi;
    double s6 = 0.0;
    double s7 = centre_weight7 * d[0];
    for (int i = 0; i < 3; ++i) {
        s6 = (d[1 + 4 * i] + d[2 + 4 * i]) * weights6[i] + s6;
        s7 = (d[3 + 4 * i] + d[4 + 4 * i]) * weights7[i] + s7;
    }
    const double w = b - a;
    return {((s6 + s7) * w) * 0.25, ((s7 - s6) * w) * 0.5};
}

}  // namespace talpo
