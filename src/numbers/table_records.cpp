/*
 * Produces the table's records from a small running state: the last grid point, the integral and
 * the error estimate. Each step moves the grid point, integrates the panel between the old and new
 * points, adds it to the sums and shapes a record; next() does this in one call, while a threaded
 * producer calls the pieces itself. first() must be read before any panel is added, and
 * begin_steps() must come before stepping, since a zero step would leave the grid at -6.
 */
#include "numbers/table_records.h"

#include <bit>

#include "conditions/conditions.h"
#include "numbers/exponential.h"
#include "numbers/tail_value.h"
#include "convert/round_trip.h"

namespace talpo {

namespace {

constexpr double tail_allowance = 1.0e-15;

}  // namespace

TableRecords::TableRecords(std::int32_t point_count, bool scaled)
    : point_count_(point_count), scaled_(scaled), f_(tail_value(table_start)), e_(f_ * tail_allowance) {}

TableRecord TableRecords::first() const {
    double third = e_;
    if (scaled_) third = e_ * exponential(table_start * table_start);
    // The exponential is formed anew here, in both tables.
    return {table_start, exponential(table_start * table_start) * f_, third};
}

void TableRecords::begin_steps() {
    // The check makes the division by zero a report on every processor.
    if (point_count_ == 0) raise_condition(KO_01);
    h_ = step_of(point_count_);
}

// Four points give -(-6 / 4) = 1.5, so the grid runs -4.5, -3, -1.5, 0.
double TableRecords::step_of(std::int32_t point_count) { return -(table_start / static_cast<double>(point_count)); }

bool TableRecords::same_next_grid_point(double step, double other_step) const {
    const double raw = a_ + step, other = a_ + other_step;
    if (std::bit_cast<std::uint64_t>(raw) == std::bit_cast<std::uint64_t>(other)) return true;
    // Below 1 the text has fewer digits than the double: two sums may read back alike.
    const RealScan a = fast_round_through_text(raw), b = fast_round_through_text(other);
    return std::bit_cast<std::uint64_t>(a.value) == std::bit_cast<std::uint64_t>(b.value);
}

TableRecords TableRecords::continued_as(std::int32_t point_count) const {
    TableRecords r = *this;
    r.point_count_ = point_count;
    if (h_ != 0.0) r.h_ = step_of(point_count);  // else begin_steps() forms it
    return r;
}

double TableRecords::step_grid() {
    // Counted before the read-back can raise; a_ then still holds the last good point.
    ++steps_done_;
    const RealScan read = fast_round_through_text(a_ + h_);
    if (read.status == RealScan::Status::syntax) raise_condition(IO_07);
    if (read.status == RealScan::Status::range) raise_condition(IO_38);
    const double b = read.value;
    a_ = b;
    return b;
}

TableRecords::Sums TableRecords::accumulate(const PanelResult& panel) {
    f_ = f_ + panel.estimate;
    e_ = e_ + panel.difference;
    return {f_, e_};
}

// Reads no running state, only scaled_, so records can be formed while other threads move the
// chain and the sums.
TableRecord TableRecords::record_of(double grid_point, const Sums& sums) const {
    if (scaled_) {
        const double x = exponential(grid_point * grid_point);
        return {grid_point, sums.integral * x, x};
    }
    return {grid_point, sums.integral, sums.error};
}

bool TableRecords::next(TableRecord& out) {
    if (steps_done_ >= point_count_) return false;
    // Kept first, because step_grid() overwrites a_ with the panel's right end.
    const double a = a_;
    const double b = step_grid();
    out = record_of(b, accumulate(panel_quadrature(a, b)));
    return true;
}

TableRecordText format_table_record(const TableRecord& r) {
    TableRecordText text;
    put_three_fields(r.grid_point, r.value, r.third, text.data());
    return text;
}

}  // namespace talpo

namespace talpo {

// The buffer needs table_line_length bytes; no terminating zero follows the CR LF.
void format_table_line(const TableRecord& r, char* line) {
    put_three_fields(r.grid_point, r.value, r.third, line);
    line[3 * double_field_width] = '\r';
    line[3 * double_field_width + 1] = '\n';
}

}  // namespace talpo
