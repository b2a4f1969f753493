// The table's records as pure computation: the tail value at -6, then, step
// by step and in order, the grid point (the previous one plus the step,
// rounded through its own text), the panel, the running integral F and the
// running error estimate E. No channel is touched: the table run writes what
// this produces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "numbers/panel_quadrature.h"
#include "convert/format_double.h"

namespace talpo {

// One line of the table: three doubles.
struct TableRecord {
    double grid_point;
    double value;  // I(b), or exp(b^2) I(b) in the scaled table
    double third;  // exp(b^2) in the scaled table, else the running error estimate
};

inline constexpr double table_start = -6.0;

class TableRecords {
public:
    // Computes the tail value I(-6); a series that does not settle stops the
    // run (which the start point -6 never meets).
    TableRecords(std::int32_t point_count, bool scaled);

    // The record of the start point: -6, exp(36) I(-6) in both tables, and
    // the tail's error allowance (times exp(36) in the scaled table).
    TableRecord first() const;

    // Forms the step -(-6 / N). Point count 0 divides by zero, which is KO-01;
    // the table run asks for the step only after writing the first record.
    void begin_steps();

    // The record of the next grid point; false after the last. IO-07 or
    // IO-38 for a grid point whose text does not read back (none between -6
    // and 0 does).
    bool next(TableRecord& out);

    // next() in its pieces, for a producer that runs them on other threads:
    // the grid chain and the running sums stay in order, the panels and the
    // records can be made anywhere. The same arithmetic as next().
    std::int32_t steps_left() const { return point_count_ - steps_done_; }
    double grid_point() const { return a_; }  // the last grid point made
    // The next grid point; the chain moves on. IO-07 or IO-38 as next().
    double step_grid();
    struct Sums {
        double integral;
        double error;
    };
    // Adds the next panel to the running sums, which panels must reach in
    // the order of their grid points.
    Sums accumulate(const PanelResult& panel);
    TableRecord record_of(double grid_point, const Sums& sums) const;

    // The step -(-6 / N) of a point count other than 0, as begin_steps() forms it.
    static double step_of(std::int32_t point_count);

    // Whether two steps would make the same next grid point here. The tables
    // of two point counts whose grids agree so far make the same records for
    // as long as this holds of their steps: above 10^8 points a few hundred
    // counts share their first grid points.
    bool same_next_grid_point(double step, double other_step) const;

    // These records from here on, for another point count whose grid so far
    // is this one's.
    TableRecords continued_as(std::int32_t point_count) const;

private:
    // The grid chain, the running sums and what the records read run on
    // different threads at once: each on a cache line of its own, so that
    // none of them moves the others' line between processors.
    static constexpr std::size_t line = 64;
    alignas(line) std::int32_t point_count_;
    bool scaled_;
    alignas(line) std::int32_t steps_done_ = 0;
    double h_ = 0.0;
    double a_ = table_start;
    alignas(line) double f_;  // the running integral
    double e_;                // the running error estimate
};

// The 75 characters of a record: three 25-column fields.
using TableRecordText = std::array<char, 3 * double_field_width>;
TableRecordText format_table_record(const TableRecord& r);

// A record as its line in the file: the 75 characters, then CR LF.
inline constexpr std::size_t table_line_length = 3 * double_field_width + 2;
void format_table_line(const TableRecord& r, char* line);

}  // namespace talpo
