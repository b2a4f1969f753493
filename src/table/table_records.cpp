/*
 * Carries running sums along the grid: next() steps to a new grid point, adds the panel before it
 * to f_ and e_, and fills a record from them. begin_steps() must come before next(), as it forms
 * the step h_; first() reads the sums as they stand, so it belongs before both. Each new grid
 * point is turned to text and read back before use.
 */
#include "table/table_records.h"

#include <bit>
#include <cstring>

#include "conditions/conditions.h"
#include "table/exponential.h"
#include "table/panel_quadrature.h"
#include "table/tail_value.h"
#include "textio/round_trip.h"

namespace talpo {

namespace {

constexpr double tail_allowance = 1.0e-15;

}  // namespace

// e_ is formed from f_, so f_ must stay declared before it in the class: members are initialized
// in order of declaration.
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

// With the grid starting at -6, 4 points give -(-6 / 4) = 1.5.
double TableRecords::step_of(std::int32_t point_count) { return -(table_start / static_cast<double>(point_count)); }

bool TableRecords::same_next_grid_point(double step, double other_step) const {
    const double raw = a_ + step, other = a_ + other_step;
    if (std::bit_cast<std::uint64_t>(raw) == std::bit_cast<std::uint64_t>(other)) return true;
    // Below 1 the text has fewer digits than the double: two sums may read back alike.
    const RealScan a = round_through_text(raw), b = round_through_text(other);
    return std::bit_cast<std::uint64_t>(a.value) == std::bit_cast<std::uint64_t>(b.value);
}

// The copy keeps the grid point, the sums and steps_done_: with 10 steps done and a new count of
// 25, next() makes 15 more.
TableRecords TableRecords::continued_as(std::int32_t point_count) const {
    TableRecords r = *this;
    r.point_count_ = point_count;
    if (h_ != 0.0) r.h_ = step_of(point_count);  // else begin_steps() forms it
    return r;
}

bool TableRecords::next(TableRecord& out) {
    if (steps_done_ >= point_count_) return false;
    // Counted before the read-back is tested: a step that ends in a condition there is spent,
    // while a_, f_ and e_ still hold the last whole step.
    ++steps_done_;
    const double raw = a_ + h_;
    grid_field_ = format_double(raw);
    const RealScan read = read_back(grid_field_);
    if (read.status == RealScan::Status::syntax) raise_condition(IO_07);
    if (read.status == RealScan::Status::range) raise_condition(IO_38);
    const double b = read.value;
    // With equal bits, formatting b anew would give the very text in grid_field_; otherwise it
    // might not.
    grid_field_known_ = std::bit_cast<std::uint64_t>(b) == std::bit_cast<std::uint64_t>(raw);

    const PanelResult panel = panel_quadrature(a_, b);
    f_ = f_ + panel.estimate;
    e_ = e_ + panel.difference;
    out.grid_point = b;
    if (scaled_) {
        const double x = exponential(b * b);
        out.value = f_ * x;
        out.third = x;
    } else {
        out.value = f_;
        out.third = e_;
    }
    // The value read back, not raw, starts the next step, so panels join without a gap and the
    // text's rounding carries on.
    a_ = b;
    return true;
}

// A grid_field handed in is taken unchecked, so it must be the text of r.grid_point.
TableRecordText format_table_record(const TableRecord& r, const DoubleField* grid_field) {
    TableRecordText text;
    const DoubleField first = grid_field ? *grid_field : format_double(r.grid_point);
    const DoubleField second = format_double(r.value);
    const DoubleField third = format_double(r.third);
    std::memcpy(text.data(), first.data(), double_field_width);
    std::memcpy(text.data() + double_field_width, second.data(), double_field_width);
    std::memcpy(text.data() + 2 * double_field_width, third.data(), double_field_width);
    return text;
}

}  // namespace talpo
