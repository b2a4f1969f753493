// The table's records without any channel: the listed lines of the table,
// the step's division by zero, and the grid point's field handed on.
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "convert_model.h"
#include "fake_platform.h"
#include "numbers/exponential.h"
#include "numbers/panel_quadrature.h"
#include "numbers/table_records.h"
#include "numbers/tail_value.h"
#include "convert/format_double.h"
#include "table/table_run.h"
#include "textio/termination.h"

namespace talpo {
namespace {

std::string text(const TableRecordText& t) { return std::string(t.data(), t.size()); }

std::vector<std::string> table(std::int32_t points, bool scaled) {
    TableRecords records(points, scaled);
    std::vector<std::string> lines{text(format_table_record(records.first()))};
    records.begin_steps();
    TableRecord r;
    while (records.next(r)) lines.push_back(text(format_table_record(r)));
    return lines;
}

TEST(TableRecords, ThreePointsScaledLineByLine) {
    EXPECT_EQ(table(3, true), (std::vector<std::string>{
                                  "      -6.0000000000000000       0.0463882839002692  4.6388283900269200D-017",
                                  "      -4.0000000000000000       0.0684821598313308  8.8861105205078700D+006",
                                  "      -2.0000000000000000       0.1276977539467603      54.5981500331442400",
                                  "       0.0000000000000000       0.4999999903842093       1.0000000000000000",
                              }));
}

TEST(TableRecords, SevenPointsEndBesideZero) {
    const std::vector<std::string> lines = table(7, true);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines.back(), "  2.2204460492503130D-016       0.5000000000004314       1.0000000000000000");
}

TEST(TableRecords, BothTablesShareTheGridAndTheFirstValue) {
    for (std::int32_t points : {3, 22, 1000}) {
        const std::vector<std::string> scaled = table(points, true), unscaled = table(points, false);
        ASSERT_EQ(scaled.size(), unscaled.size());
        EXPECT_EQ(scaled[0].substr(0, 50), unscaled[0].substr(0, 50));
        EXPECT_NE(scaled[0].substr(50), unscaled[0].substr(50));
        for (std::size_t i = 1; i < scaled.size(); ++i) {
            ASSERT_EQ(scaled[i].substr(0, 25), unscaled[i].substr(0, 25)) << points << " " << i;
            ASSERT_NE(scaled[i].substr(25), unscaled[i].substr(25)) << points << " " << i;
        }
    }
}

TEST(TableRecords, StepsOfPointCountZeroAreKO01AndNegativeCountsHaveNone) {
    TableRecords zero(0, true);
    EXPECT_EQ(fake::outcome([&] { zero.begin_steps(); }), "KO-01");
    TableRecords negative(-5, true);
    negative.begin_steps();
    TableRecord r;
    EXPECT_FALSE(negative.next(r));
}

// What --check follows the counts above 10^8 points by: two counts whose
// grids agree so far make the same records while their next grid points agree.
TEST(TableRecords, CountsWhoseGridsAgreeMakeTheSameRecords) {
    EXPECT_EQ(TableRecords::step_of(3), 2.0);
    const std::int32_t n = 2000000000, m = 1999999999;
    ASSERT_EQ(-6.0 + 6.0 / n, -6.0 + 6.0 / m);  // the same first grid point
    TableRecords a(n, true), b(m, true);
    a.begin_steps();
    b.begin_steps();
    TableRecord ra, rb;
    for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(a.same_next_grid_point(TableRecords::step_of(n), TableRecords::step_of(m))) << i;
        if (i == 1000) a = a.continued_as(m);
        ASSERT_TRUE(a.next(ra) && b.next(rb));
        ASSERT_EQ(text(format_table_record(ra)), text(format_table_record(rb))) << i;
    }
    TableRecords three(3, true);
    three.begin_steps();
    EXPECT_FALSE(three.same_next_grid_point(TableRecords::step_of(3), TableRecords::step_of(4)));
    EXPECT_TRUE(three.same_next_grid_point(TableRecords::step_of(3), 2.0));
}

// The table file as the rules make it, with none of the program's own text
// conversions: the numbers of the tail value, the panels and the exponential,
// every field and every grid point's rounding through its text by the MPFR
// models of the conversions.
std::string model_field(double v) {
    if (v == 0 || !std::isnormal(v)) return "       0.0000000000000000";  // zero and subnormals
    return model::format_field(v);
}

std::string model_table(std::int32_t points, bool scaled) {
    const auto line = [](double a, double b, double c) {
        return model_field(a) + model_field(b) + model_field(c) + "\r\n";
    };
    double f = tail_value(-6.0);
    double e = f * 1.0e-15;
    std::string file = line(-6.0, exponential(36.0) * f, scaled ? e * exponential(36.0) : e);
    const double h = -(-6.0 / points);
    double a = -6.0;
    for (std::int32_t i = 0; i < points; ++i) {
        const model::Read read = model::read_field(model_field(a + h));
        EXPECT_EQ(read.status, model::Status::ok) << i;
        const double b = read.value;
        const PanelResult panel = panel_quadrature(a, b);
        f = f + panel.estimate;
        e = e + panel.difference;
        if (scaled) {
            const double x = exponential(b * b);
            file += line(b, f * x, x);
        } else {
            file += line(b, f, e);
        }
        a = b;
    }
    return file;
}

std::uint64_t fnv1a(const std::string& bytes) {
    std::uint64_t h = 0xcbf29ce484222325;
    for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3;
    return h;
}

// Whole tables written by the program, against the model and by their hash:
// tables in which a last digit hangs on a 64-bit step's rounding at a tie
// (a product's in the first, a block step's in the second).
TEST(TableRecords, WholeTablesAsTheModelMakesThem) {
    const struct {
        std::int32_t points;
        bool scaled;
        std::uint64_t hash;
    } cases[] = {
        {4679, true, 0x5b3e627771978d23},
        {38852, false, 0x0df0171e4fe47bf7},
    };
    for (const auto& c : cases) {
        fake::FakePlatform p;
        p.standard_kind[0] = platform::DeviceKind::other;
        p.set_input(std::to_string(c.points) + "\n" + (c.scaled ? "1" : "0") + "\n");
        ASSERT_EQ(run_program(p, [](Runtime& rt) { table_run(rt); }), 0);
        const std::string& file = p.files.at("/cwd/TALPO.OUT").bytes;
        const std::string want = model_table(c.points, c.scaled);
        ASSERT_EQ(file.size(), want.size()) << c.points;
        for (std::size_t at = 0; at < file.size(); at += 77) {
            ASSERT_EQ(file.substr(at, 77), want.substr(at, 77)) << c.points << ", record " << at / 77 + 1;
        }
        EXPECT_EQ(fnv1a(file), c.hash) << c.points << std::hex << " 0x" << fnv1a(file);
    }
}

TEST(TableRecords, APointAllocatesNothing) {
    TableRecords records(100000, true);
    records.begin_steps();
    TableRecord r;
    test::counting = true;
    test::allocations = 0;
    for (int i = 0; i < 1000 && records.next(r); ++i) (void)format_table_record(r);
    test::counting = false;
    EXPECT_EQ(test::allocations, 0);
}

}  // namespace
}  // namespace talpo
