#include "table/table_records.h"

#include <cstring>

#include "conditions/conditions.h"
#include "table/exponential.h"
#include "table/tail_value.h"
#include "textio/round_trip.h"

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
    const double n = static_cast<double>(point_count_);
    // The check makes the division by zero a report on every processor.
    if (n == 0.0) raise_condition(KO_01);
    h_ = -(table_start / n);
}

double TableRecords::step_grid() {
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

TableRecord TableRecords::record_of(double grid_point, const Sums& sums) const {
    if (scaled_) {
        const double x = exponential(grid_point * grid_point);
        return {grid_point, sums.integral * x, x};
    }
    return {grid_point, sums.integral, sums.error};
}

bool TableRecords::next(TableRecord& out) {
    if (steps_done_ >= point_count_) return false;
    const double a = a_;
    const double b = step_grid();
    out = record_of(b, accumulate(panel_quadrature(a, b)));
    return true;
}

TableRecordText format_table_record(const TableRecord& r) {
    TableRecordText text;
    const DoubleField first = format_double(r.grid_point);
    const DoubleField second = format_double(r.value);
    const DoubleField third = format_double(r.third);
    std::memcpy(text.data(), first.data(), double_field_width);
    std::memcpy(text.data() + double_field_width, second.data(), double_field_width);
    std::memcpy(text.data() + 2 * double_field_width, third.data(), double_field_width);
    return text;
}

}  // namespace talpo
