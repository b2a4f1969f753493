// The table's records without any channel: the listed lines of the table,
// the step's division by zero, and the grid point's field handed on.
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "fake_platform.h"
#include "numbers/table_records.h"
#include "convert/format_double.h"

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
