// --check on files held by the test platform: every verdict and reason on
// small files made from the table of 3 points, scaled, as its lines are
// known; the counts above 10^8 points that share their first grid points;
// memory that does not grow with the file.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "check/check_table.h"
#include "fake_platform.h"
#include "numbers/table_records.h"

namespace talpo {
namespace {

using Kind = CheckVerdict::Kind;
using fake::FakePlatform;

const std::string L1 = "      -6.0000000000000000       0.0463882839002692  4.6388283900269200D-017\r\n";
const std::string L2 = "      -4.0000000000000000       0.0684821598313308  8.8861105205078700D+006\r\n";
const std::string L3 = "      -2.0000000000000000       0.1276977539467603      54.5981500331442400\r\n";
const std::string L4 = "       0.0000000000000000       0.4999999903842093       1.0000000000000000\r\n";
const std::string three = L1 + L2 + L3 + L4;
const std::string scaled = "scaled (mode 1, Talpo(z))";

// bytes with the character at column of record (both from 1) replaced.
std::string with(std::string bytes, std::size_t record, std::size_t column, char c) {
    bytes.at((record - 1) * 77 + column - 1) = c;
    return bytes;
}

std::string without_cr(const std::string& bytes) {
    std::string s;
    for (const char c : bytes)
        if (c != '\r') s += c;
    return s;
}

CheckVerdict check(const std::string& bytes) {
    FakePlatform p;
    p.file("t").bytes = bytes;
    return check_table(p, "t");
}

// The text of the first records of a table, as TableRecords makes them.
std::string made(std::int32_t points, bool is_scaled, std::int64_t records) {
    TableRecords t(points, is_scaled);
    const TableRecordText first = format_table_record(t.first());
    std::string s(first.data(), first.size());
    s += "\r\n";
    t.begin_steps();
    TableRecord r;
    for (std::int64_t i = 1; i < records && t.next(r); ++i) {
        const TableRecordText text = format_table_record(r);
        s.append(text.data(), text.size()).append("\r\n");
    }
    return s;
}

TEST(Check, VerdictsOnTheTableOfThreePoints) {
    std::string binary;
    for (int c = 0; c < 256; ++c) binary += static_cast<char>(c);
    const struct {
        const char* what;
        std::string bytes;
        Kind kind;
        std::string line;
    } cases[] = {
        {"whole", three, Kind::whole, "a whole table of 3 points (4 records), " + scaled},
        {"the first record alone", L1, Kind::whole,
         "a whole table of 0 points (the one record that a point count of 0 or less writes), " + scaled},
        {"two records", L1 + L2, Kind::prefix, "a prefix of the table of 3 points: 2 of its 4 records, " + scaled},
        {"three records", L1 + L2 + L3, Kind::prefix,
         "a prefix of the table of 3 points: 3 of its 4 records, " + scaled},
        {"cut inside record 3", three.substr(0, 2 * 77 + 30), Kind::prefix,
         "a prefix of the table of 3 points cut inside a record: 2 of its 4 records and 30 bytes of the next, " +
             scaled},
        {"cut between CR and LF", three.substr(0, three.size() - 1), Kind::prefix,
         "a prefix of the table of 3 points cut inside a record: 3 of its 4 records and 76 bytes of the next, " +
             scaled},
        {"one digit changed", with(three, 3, 49, '1'), Kind::differs,
         "differs from the table of 3 points, " + scaled +
             ", at record 3, column 49: expected \"       0.1276977539467603\", found \"       0.1276977539467613\""},
        // The step then names 6 points, which differ from record 2's column 26
        // on: the record count's table is named.
        {"the first grid point changed", with(three, 2, 8, '5'), Kind::differs,
         "differs from the table of 3 points, " + scaled +
             ", at record 2, column 8: expected \"      -4.0000000000000000\", found \"      -5.0000000000000000\""},
        {"the start point changed", with(three, 1, 10, '1'), Kind::differs,
         "differs from the first record of every table, " + scaled +
             ", at record 1, column 10: expected \"      -6.0000000000000000\", found \"      -6.1000000000000000\""},
        {"a byte that is no character", with(three, 3, 49, '\x01'), Kind::differs,
         "differs from the table of 3 points, " + scaled +
             ", at record 3, column 49: expected \"       0.1276977539467603\", found "
             "\"       0.12769775394676\\x013\""},
        {"a record too many", three + L4, Kind::differs,
         "differs from the table of 3 points, " + scaled +
             ", at record 5: the table has only 4 records, the file goes on"},
        {"a record left out", L1 + L2 + L4, Kind::differs,
         "differs from the table of 3 points, " + scaled +
             ", at record 3, column 7: expected \"      -2.0000000000000000\", found \"       0.0000000000000000\""},
        {"cut inside a record that differs", (L1 + L2 + L4).substr(0, 2 * 77 + 10), Kind::differs,
         "differs from the table of 3 points, " + scaled +
             ", at record 3, column 7: expected \"      -2.0000000000000000\", found \"       0.0\" and the end of "
             "the file"},
        {"empty", "", Kind::no_table, "no table: the file is empty"},
        {"lines ending in LF alone", without_cr(three), Kind::no_table,
         "no table: record 1 is 75 characters ending in LF alone; a record is 75 characters and CR LF"},
        {"a short record", L1 + L2 + "      -2.0\r\n" + L4, Kind::no_table,
         "no table: record 3 is 10 characters and CR LF; a record is 75 characters and CR LF"},
        {"a long record", "   " + three, Kind::no_table,
         "no table: record 1 has more than 75 characters before its line end; a record is 75 characters and CR LF"},
        {"a CR alone", with(three, 2, 30, '\r'), Kind::no_table,
         "no table: record 2 holds a CR alone at column 30; a record is 75 characters and CR LF"},
        {"binary", binary, Kind::no_table,
         "no table: record 1 is 10 characters ending in LF alone; a record is 75 characters and CR LF"},
        {"no whole record", L1.substr(0, 11), Kind::no_table, "no table: no whole record, 11 bytes without a line end"},
    };
    for (const auto& c : cases) {
        const CheckVerdict v = check(c.bytes);
        EXPECT_EQ(v.line, "t: " + c.line) << c.what;
        EXPECT_EQ(v.kind, c.kind) << c.what;
        EXPECT_EQ(v.exit_status(), c.kind == Kind::whole ? 0 : c.kind == Kind::no_table ? 2 : 1) << c.what;
    }
}

TEST(Check, AFileThatCannotBeReadIsNoTable) {
    FakePlatform p;
    p.file("d").directory = true;
    EXPECT_EQ(check_table(p, "d").line, "d: is a directory, not a table");
    EXPECT_EQ(check_table(p, "missing").line, "missing: cannot be read: No such file or directory");
    p.file("t").bytes = three;
    p.faults.push_back(FakePlatform::Fault::fail(FakePlatform::Op::read, 1, platform::SysError::io_error));
    const CheckVerdict v = check_table(p, "t");
    EXPECT_EQ(v.line, "t: cannot be read: I/O error");
    EXPECT_EQ(v.exit_status(), 2);
    EXPECT_FALSE(p.is_open(p.handle_of("t")));
}

// Above 10^8 points a few hundred counts make the same first grid point, and
// near -6 the same records: a prefix there is one of any of them.
TEST(Check, CountsThatShareTheirFirstGridPointsAreNamedTogether) {
    const std::int32_t points = 2000000000;
    const auto first_grid_point = [](std::int64_t n) { return -6.0 + 6.0 / static_cast<double>(n); };
    std::int64_t low = points, high = points;
    while (first_grid_point(low - 1) == first_grid_point(points)) --low;
    while (first_grid_point(high + 1) == first_grid_point(points)) ++high;
    ASSERT_GT(high - low, 100);

    const CheckVerdict v = check(made(points, true, 3000));
    EXPECT_EQ(v.line, "t: a prefix of the tables of " + std::to_string(low) + " to " + std::to_string(high) +
                          " points, alike so far: 3000 records, " + scaled);
    EXPECT_EQ(v.exit_status(), 1);
}

TEST(Check, MemoryDoesNotGrowWithTheFile) {
    std::vector<long> counts;
    for (std::int64_t records : {2001, 20001}) {
        FakePlatform p;
        p.file("t").bytes = made(static_cast<std::int32_t>(records - 1), false, records);
        p.calls.reserve(4096);
        test::allocations = 0;
        test::counting = true;
        const CheckVerdict v = check_table(p, "t");
        test::counting = false;
        EXPECT_EQ(v.kind, Kind::whole) << v.line;
        counts.push_back(test::allocations);
    }
    EXPECT_EQ(counts[0], counts[1]);
}

}  // namespace
}  // namespace talpo
