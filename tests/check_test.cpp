// --check on files held by the test platform: every verdict and reason on
// small files made from the table of 3 points, scaled, as its lines are
// known; the counts above 10^8 points that share their first grid points;
// memory that does not grow with the file.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "check/check_files.h"
#include "check/check_table.h"
#include "fake_platform.h"
#include "numbers/table_pipeline.h"
#include "numbers/table_records.h"

namespace talpo {
namespace {

using Kind = CheckVerdict::Kind;
using fake::FakePlatform;
using platform::SysError;

// Each record is three right-aligned fields of 25 characters, then CR LF, so 77 bytes in all. The
// offsets used further down (77, 25, 50) rest on that width, and an edit that changes the length
// of a line breaks them.
const std::string L1 = "      -6.0000000000000000       0.0463882839002692  4.6388283900269200D-017\r\n";
const std::string L2 = "      -4.0000000000000000       0.0684821598313308  8.8861105205078700D+006\r\n";
const std::string L3 = "      -2.0000000000000000       0.1276977539467603      54.5981500331442400\r\n";
const std::string L4 = "       0.0000000000000000       0.4999999903842093       1.0000000000000000\r\n";
// The first column runs from -6 to 0, so 3 points mean steps of 6 / 3 = 2 and 4 records, at -6,
// -4, -2 and 0: a table holds one record more than its point count.
const std::string three = L1 + L2 + L3 + L4;
const std::string scaled = "scaled (mode 1, Talpo(z))";

// bytes with the character at column of record (both from 1) replaced.
std::string with(std::string bytes, std::size_t record, std::size_t column, char c) {
    // Record 3, column 49 is byte 2 * 77 + 48 = 202. Columns 76 and 77 are the CR and the LF, so
    // the line end can be changed too. The call to at() throws for a place past the end, so a
    // wrong number in a case cannot pass unseen.
    bytes.at((record - 1) * 77 + column - 1) = c;
    return bytes;
}

// Turns 77-byte records into 76-byte ones ending in LF alone, the form a table takes once its line
// ends are converted.
std::string without_cr(const std::string& bytes) {
    std::string s;
    for (const char c : bytes)
        if (c != '\r') s += c;
    return s;
}

// Each call gets a platform of its own, so no file, fault or input is carried from one case to the
// next. The file is named "t", which is why the expected lines start with "t: ".
CheckVerdict check(const std::string& bytes) {
    FakePlatform p;
    p.file("t").bytes = bytes;
    return check_table(p, "t");
}

// The text of the first records of a table, as TableRecords makes them.
std::string made(std::int32_t points, bool is_scaled, std::int64_t records) {
    // The first record comes from first() and the others from next(), with begin_steps() called
    // between the two. The loop counts from 1 because the first record is already in the text. It
    // also ends when next() gives no more, so asking for more records than the table has yields
    // the whole table.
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
    // The bytes 0 to 255 in order. The LF is byte 10, with ten bytes before it and the CR only
    // after it at 13, so the reason speaks of 10 characters ending in LF alone.
    for (int c = 0; c < 256; ++c) binary += static_cast<char>(c);
    // A fault in the shape of the records outranks a difference in their content: a file with both
    // is no table. A cut file is a prefix only when the bytes of its last, partial record match
    // too. Without its final LF the table has 4 * 77 - 1 = 307 bytes, which is 3 records and 76
    // bytes of the next.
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
        // The line end in its place, and another one before it.
        {"an LF inside a record", with(three, 2, 30, '\n'), Kind::no_table,
         "no table: record 2 is 29 characters ending in LF alone; a record is 75 characters and CR LF"},
        {"an LF first", with(three, 4, 1, '\n'), Kind::no_table,
         "no table: record 4 is 0 characters ending in LF alone; a record is 75 characters and CR LF"},
        {"a CR last", with(three, 3, 75, '\r'), Kind::no_table,
         "no table: record 3 holds a CR alone at column 75; a record is 75 characters and CR LF"},
        {"a CR LF inside", with(with(three, 2, 40, '\r'), 2, 41, '\n'), Kind::no_table,
         "no table: record 2 is 39 characters and CR LF; a record is 75 characters and CR LF"},
        // After a difference only the shape is left to test, many records at once.
        {"a difference, then a CR moved", with(with(with(three, 2, 49, '1'), 4, 30, '\r'), 4, 76, 'x'), Kind::no_table,
         "no table: record 4 holds a CR alone at column 30; a record is 75 characters and CR LF"},
        {"binary", binary, Kind::no_table,
         "no table: record 1 is 10 characters ending in LF alone; a record is 75 characters and CR LF"},
        {"no whole record", L1.substr(0, 11), Kind::no_table, "no table: no whole record, 11 bytes without a line end"},
    };
    for (const auto& c : cases) {
        const CheckVerdict v = check(c.bytes);
        // The line is compared before the kind and the status, and none of the three stops the
        // loop, so one run shows each case that fails, by its name.
        EXPECT_EQ(v.line, "t: " + c.line) << c.what;
        EXPECT_EQ(v.kind, c.kind) << c.what;
        // The exit status follows from the kind alone: 0 for a whole table, 2 for no table, and 1
        // for both a prefix and a difference.
        EXPECT_EQ(v.exit_status(), c.kind == Kind::whole ? 0 : c.kind == Kind::no_table ? 2 : 1) << c.what;
    }
}

TEST(Check, AFileThatCannotBeReadIsNoTable) {
    FakePlatform p;
    // The fake marks the entry as a directory. The verdict must say so in its own words and not
    // pass on an error from reading.
    p.file("d").directory = true;
    EXPECT_EQ(check_table(p, "d").line, "d: is a directory, not a table");
    EXPECT_EQ(check_table(p, "missing").line, "missing: cannot be read: No such file or directory");
    p.file("t").bytes = three;
    // The first read fails although the file opened and its bytes are a whole table, so the
    // verdict has to come from the error and not from the content.
    p.faults.push_back(FakePlatform::Fault::fail(FakePlatform::Op::read, 1, platform::SysError::io_error));
    const CheckVerdict v = check_table(p, "t");
    EXPECT_EQ(v.line, "t: cannot be read: I/O error");
    EXPECT_EQ(v.exit_status(), 2);
    // The handle must be closed on the error path as well. A check of many files would otherwise
    // keep one open for each file that fails.
    EXPECT_FALSE(p.is_open(p.handle_of("t")));
}

// Above 10^8 points a few hundred counts make the same first grid point, and
// near -6 the same records: a prefix there is one of any of them.
TEST(Check, CountsThatShareTheirFirstGridPointsAreNamedTogether) {
    // Still a valid 32-bit count, as are its neighbours. The search below uses 64-bit numbers so
    // that stepping past a count cannot overflow.
    const std::int32_t points = 2000000000;
    // Doubles between 4 and 8 in size lie 2^-50, about 8.9e-16, apart. At n = 2000000000 one more
    // point moves this value by only 6 / n^2 = 1.5e-18, so nearly 600 neighbouring counts round to
    // the same double.
    const auto first_grid_point = [](std::int64_t n) { return -6.0 + 6.0 / static_cast<double>(n); };
    // Both ends start at the count itself and move outwards one count at a time until the grid
    // point changes, so low and high are the first and last counts that share it. The comparison
    // of doubles is exact on purpose.
    std::int64_t low = points, high = points;
    while (first_grid_point(low - 1) == first_grid_point(points)) --low;
    while (first_grid_point(high + 1) == first_grid_point(points)) ++high;
    // Guards the test itself: if the range shrank to a single count, the verdict would name one
    // table and the case would no longer be tested.
    ASSERT_GT(high - low, 100);

    // The 3000 records are made for one count only, yet the verdict must name the full range from
    // low to high, as these records do not tell its counts apart.
    const CheckVerdict v = check(made(points, true, 3000));
    EXPECT_EQ(v.line, "t: a prefix of the tables of " + std::to_string(low) + " to " + std::to_string(high) +
                          " points, alike so far: 3000 records, " + scaled);
    EXPECT_EQ(v.exit_status(), 1);
    // With more than one count possible, points is a pair of the lowest and highest instead of a
    // number, and of is null because the tables differ in length.
    EXPECT_EQ(v.json(), "{\"file\": \"t\", \"verdict\": \"prefix\", \"points\": [" + std::to_string(low) + ", " +
                            std::to_string(high) +
                            "], \"mode\": 1, \"records\": 3000, \"of\": null, \"record\": null, "
                            "\"column\": null, \"expected\": null, \"found\": null, \"reason\": null}");
}

// On one thread, and on four for a table made on threads.
TEST(Check, MemoryDoesNotGrowWithTheFile) {
    using Sizes = std::array<std::int64_t, 2>;
    // Each pair holds two record counts, the second about ten times or twice the first. Both of a
    // pair must be made the same way, on one thread or on several, as only allocations within a
    // pair are compared. The second pair starts at parallel_point_count points, the least that is
    // made on threads.
    for (const Sizes sizes : {Sizes{2001, 20001}, Sizes{parallel_point_count + 1, 2 * parallel_point_count + 1}}) {
        std::vector<long> counts;
        for (const std::int64_t records : sizes) {
            FakePlatform p;
            p.env.push_back("TALPO_THREADS=4");
            // The file is built before counting starts, because its own allocations do grow with
            // the number of records. The point count is one less than the records, which makes the
            // table whole.
            p.file("t").bytes = made(static_cast<std::int32_t>(records - 1), false, records);
            // Room for the fake's calls is set aside beforehand. A larger file takes more reads,
            // and if this list had to grow during the check, its allocations would be counted as
            // the check's own.
            p.calls.reserve(4096);
            test::allocations = 0;
            // The counter is shared by the whole program, so it is set to zero and switched on
            // just before the check and switched off before the expectations, which may allocate
            // too.
            test::counting = true;
            const CheckVerdict v = check_table(p, "t");
            test::counting = false;
            EXPECT_EQ(v.kind, Kind::whole) << v.line;
            counts.push_back(test::allocations);
        }
        // Equal, not merely close: a single allocation per block, per read or per record would
        // make the larger file's count higher.
        EXPECT_EQ(counts[0], counts[1]) << sizes[0] << " records";
    }
}

// A table of parallel_point_count points or more is made on threads, as a
// run of that count makes it, a block of lines at a time, and the file is
// compared with each block at once. The verdicts are those of records
// compared one by one wherever the file ends, differs or stops being a
// table: at the first records compared in blocks, at either side of a
// block's edge (blocks of 4096 lines from record 3 on) and of a read's
// (65536 bytes), and at the table's last record; on threads asked for by
// TALPO_THREADS (in any letter case), on one a processor, on one alone, and
// on standard input in reads that cut records apart, one of them cut short.
TEST(Check, ALargeTableIsComparedAsItsBlocksAreMadeOnThreads) {
    // Above the threshold by 1000, so the table is made on threads and its length is no round
    // number of blocks by design of the threshold alone.
    const std::int32_t points = parallel_point_count + 1000;
    const std::int64_t records = std::int64_t{points} + 1;
    const std::string table = made(points, false, records);
    // The cases below cut and change the table by offsets of 77 bytes. A wrong size stops the test
    // here, before it gives many misleading failures.
    ASSERT_EQ(table.size(), static_cast<std::size_t>(records) * 77);
    const std::string unscaled = "unscaled (mode 0, AiGauss)";
    const std::string of = std::to_string(records) + " records, " + unscaled;
    const std::string named = "the table of " + std::to_string(points) + " points, " + unscaled;
    // The first n records, complete with their line ends.
    const auto lines = [&](std::int64_t n) { return table.substr(0, static_cast<std::size_t>(n) * 77); };
    // Record r's second field changed at column 49, and the verdict that shows it.
    const auto changed = [&](std::int64_t r) { return with(table, static_cast<std::size_t>(r), 49, 'x'); };
    const auto differs = [&](std::int64_t r) {
        // Record r starts at byte (r - 1) * 77 and its second field 25 bytes further on. Column 49
        // is the 24th character of that field, hence index 23 in the text found.
        const std::string field = table.substr(static_cast<std::size_t>(r - 1) * 77 + 25, 25);
        std::string found = field;
        found[23] = 'x';
        return "differs from " + named + ", at record " + std::to_string(r) + ", column 49: expected \"" + field +
               "\", found \"" + found + "\"";
    };
    struct Case {
        std::string what, bytes, line;
    };
    // A difference at record 5000 does not end the check: a broken line end at record 9000 still
    // turns the verdict into no table. If the file is merely cut after the difference, the
    // difference is what is told. The record too many is a copy of record 2, well formed, so only
    // its place is wrong.
    std::vector<Case> cases = {
        {"whole", table,
         "a whole table of " + std::to_string(points) + " points (" + std::to_string(records) + " records), " +
             unscaled},
        {"a record too many", table + table.substr(77, 77),
         "differs from " + named + ", at record " + std::to_string(records + 1) + ": the table has only " +
             of.substr(0, of.find(',')) + ", the file goes on"},
        {"the last record cut", lines(records - 1) + table.substr(table.size() - 77, 40),
         "a prefix of the table of " + std::to_string(points) +
             " points cut inside a record: " + std::to_string(records - 1) + " of its " + std::to_string(records) +
             " records and 40 bytes of the next, " + unscaled},
        {"a difference, then an LF alone", with(changed(5000), 9000, 30, '\n'),
         "no table: record 9000 is 29 characters ending in LF alone; a record is 75 characters and CR LF"},
        {"a difference, then a CR moved", with(with(changed(5000), 9000, 30, '\r'), 9000, 76, 'x'),
         "no table: record 9000 holds a CR alone at column 30; a record is 75 characters and CR LF"},
        {"a difference, then the table cut", changed(5000).substr(0, 9000 * 77 + 3), differs(5000)},
    };
    // Records 3 to 4098 are the first block of 4096, so 4098 and 4099 lie on either side of its
    // edge. A read of 65536 bytes ends 9 bytes into record 852, as 851 * 77 = 65527, so 851 is the
    // last record it holds whole and 852 is split between two reads.
    for (const std::int64_t r : {std::int64_t{3}, std::int64_t{4}, std::int64_t{851}, std::int64_t{852},
                                 std::int64_t{4098}, std::int64_t{4099}, std::int64_t{30000}, records}) {
        const std::string at = std::to_string(r);
        cases.push_back({"record " + at + " changed", changed(r), differs(r)});
        cases.push_back(
            {"a CR alone in record " + at, with(table, static_cast<std::size_t>(r), 75, '\r'),
             "no table: record " + at + " holds a CR alone at column 75; a record is 75 characters and CR LF"});
        // All the records together are the whole table, not a prefix, and no next record is left
        // to take 30 bytes from. The two cases below apply only to a shorter file.
        if (r == records) continue;
        cases.push_back({at + " records", lines(r),
                         "a prefix of the table of " + std::to_string(points) + " points: " + at + " of its " + of});
        cases.push_back({at + " records and a part", lines(r) + table.substr(static_cast<std::size_t>(r) * 77, 30),
                         "a prefix of the table of " + std::to_string(points) + " points cut inside a record: " + at +
                             " of its " + std::to_string(records) + " records and 30 bytes of the next, " + unscaled});
    }
    // The setting and the number of processors disagree in each run that has a setting, so the run
    // shows which of them is followed. Reads of 4000 bytes hold 51 records and 73 bytes of
    // another, so they cut records apart.
    const struct {
        const char* how;
        const char* setting;  // TALPO_THREADS, or none
        unsigned processors;
        std::size_t chunk;  // standard input in reads of this many bytes; 0: a file
    } runs[] = {
        {"on 4 threads", "TALPO_THREADS=4", 1, 0},
        {"on one a processor", nullptr, 3, 0},
        {"on one thread", "talpo_threads=1", 8, 0},
        {"on standard input", "Talpo_Threads=3", 1, 4000},
    };
    // Each way of running gets the same cases and the same expected lines. A verdict that depended
    // on the number of threads or on how the input arrives would fail here.
    for (const auto& run : runs) {
        for (const Case& c : cases) {
            FakePlatform p;
            if (run.setting) p.env.push_back(run.setting);
            p.processors = run.processors;
            std::string name = "t";
            if (run.chunk == 0) {
                p.file("t").bytes = c.bytes;
            } else {
                name = "-";
                // Each piece queued is one read. The interrupted read comes at byte 400000, inside
                // record 5195, so the cases that end earlier run without it.
                for (std::size_t at = 0; at < c.bytes.size(); at += run.chunk) {
                    p.set_input(c.bytes.substr(at, run.chunk));
                    // A read cut short by a signal, with nothing read, is read again.
                    if (at == 100 * run.chunk) p.input.push_back({{}, SysError::none, true});
                }
            }
            // The name is the only part of the line that may change between a file and standard
            // input.
            EXPECT_EQ(check_table(p, name).line, name + ": " + c.line) << c.what << ", " << run.how;
        }
    }
    // A read that fails in the middle of a block.
    FakePlatform p;
    p.env.push_back("TALPO_THREADS=4");
    p.file("t").bytes = table;
    // The 20th read fails after 19 good ones whose records all match. The verdict must still be
    // the read error, not a prefix of what was read so far, and the threads must come to an end
    // for the check to return.
    p.faults.push_back(FakePlatform::Fault::fail(FakePlatform::Op::read, 20, SysError::io_error));
    EXPECT_EQ(check_table(p, "t").line, "t: cannot be read: I/O error");
}

// Every column of a record, the first and last of each field among them,
// changed in record 2 (whose first field names the counts) and in a later
// record: the verdict shows the field that holds the column, as expected
// and as found, and nothing from past the record.
TEST(Check, AChangeInAnyColumnIsShownWithTheFieldThatHoldsIt) {
    const std::string lines[] = {L1, L2, L3, L4};
    // Record 2 is the harder one: a changed digit in its first field can name another point count,
    // such as -5 for 6 points, and the verdict must still name the table of 3.
    for (const std::size_t record : {2u, 4u}) {
        const std::string& line = lines[record - 1];
        for (std::size_t column = 1; column <= 75; ++column) {
            const char was = line[column - 1];
            // A digit becomes the next one, 9 becomes 0, and a space, sign, point or D becomes x.
            // The new character always differs from the old and is never a CR or LF, so the record
            // keeps its shape and the verdict is a difference, not no table.
            const char now = was >= '0' && was <= '8' ? static_cast<char>(was + 1) : was == '9' ? '0' : 'x';
            std::string changed = line;
            changed[column - 1] = now;
            // The fields take columns 1 to 25, 26 to 50 and 51 to 75. Column 50 belongs to the
            // second field and column 51 to the third, which starts at offset 50.
            const std::size_t field = column <= 25 ? 0 : column <= 50 ? 25 : 50;
            EXPECT_EQ(check(with(three, record, column, now)).line,
                      "t: differs from the table of 3 points, " + scaled + ", at record " + std::to_string(record) +
                          ", column " + std::to_string(column) + ": expected \"" + line.substr(field, 25) +
                          "\", found \"" + changed.substr(field, 25) + "\"")
                << "record " << record << ", column " << column;
        }
    }
}

// The JSON form: every key in every object, null where a part does not apply.
TEST(Check, EveryVerdictAsJson) {
    // The arguments go into the text as they are, so a case gives strings with their quotes and
    // numbers or null without. The order of the keys is part of what is compared.
    const auto object = [](const std::string& verdict, const std::string& points, const std::string& mode,
                           const std::string& records, const std::string& of, const std::string& record,
                           const std::string& column, const std::string& expected, const std::string& found,
                           const std::string& reason) {
        return "{\"file\": \"t\", \"verdict\": \"" + verdict + "\", \"points\": " + points + ", \"mode\": " + mode +
               ", \"records\": " + records + ", \"of\": " + of + ", \"record\": " + record + ", \"column\": " + column +
               ", \"expected\": " + expected + ", \"found\": " + found + ", \"reason\": " + reason + "}";
    };
    const std::string null = "null";
    // JSON tells a file cut inside a record as "cut", although its kind is prefix. The record is
    // then the partial one and the column the number of its bytes present, 3 and 30 for 2 * 77 +
    // 30 bytes. The value of records counts whole records in the file, so it may exceed of, as in
    // 5 of 4. Where no point count fits, points and of are null but the mode is still known.
    const struct {
        const char* what;
        std::string bytes, json;
    } cases[] = {
        {"whole", three, object("whole", "3", "1", "4", "4", null, null, null, null, null)},
        {"the first record alone", L1, object("whole", "0", "1", "1", "1", null, null, null, null, null)},
        {"a prefix", L1 + L2, object("prefix", "3", "1", "2", "4", null, null, null, null, null)},
        {"cut inside a record", three.substr(0, 2 * 77 + 30),
         object("cut", "3", "1", "2", "4", "3", "30", null, null, null)},
        {"a byte that is no character", with(three, 3, 49, '\x01'),
         object("differs", "3", "1", "4", "4", "3", "49", "\"       0.1276977539467603\"",
                "\"       0.12769775394676\\u00013\"", null)},
        {"a record too many", three + L4,
         object("differs", "3", "1", "5", "4", "5", null, null, null,
                "\"the table has only 4 records, the file goes on\"")},
        {"cut inside a record that differs", (L1 + L2 + L4).substr(0, 2 * 77 + 10),
         object("differs", "3", "1", "2", "4", "3", "7", "\"      -2.0000000000000000\"", "\"       0.0\"",
                "\"the file ends inside the field found\"")},
        {"the start point changed", with(three, 1, 10, '1'),
         object("differs", null, "1", "4", null, "1", "10", "\"      -6.0000000000000000\"",
                "\"      -6.1000000000000000\"", null)},
        {"record 2 cut inside its grid point", L1 + "     ",
         object("differs", null, "1", "1", null, "2", null, null, null,
                "\"record 2's first column is the grid point of no point count\"")},
        {"empty", "",
         object("no table", null, null, null, null, null, null, null, null, "\"no table: the file is empty\"")},
    };
    for (const auto& c : cases) EXPECT_EQ(check(c.bytes).json(), c.json) << c.what;
}

// The members are filled by position in the tables of cases, so their order of status, output and
// error output must stay.
struct Checked {
    int status;
    std::string out, err;
};

// The platform comes from the caller, who has already given it files, input and faults. Its output
// collects over its lifetime, so a platform should serve one call only. The names are views, and
// what they point to must outlive the call.
Checked check_all(FakePlatform& p, const std::vector<std::string_view>& names, VerdictForm form) {
    const int status = check_files(p, names, form);
    return {status, p.output, p.error_output};
}

TEST(Check, SeveralFilesGiveOneVerdictEachAndTheWorstStatus) {
    const std::string whole = "whole: a whole table of 3 points (4 records), " + scaled + "\n";
    const std::string prefix = "prefix: a prefix of the table of 3 points: 2 of its 4 records, " + scaled + "\n";
    // A file that is no table is told on standard error, with the program's name in front; the
    // other verdicts go to standard output without it.
    const std::string bad =
        "talpo: bad: no table: record 1 is 75 characters ending in LF alone; a record is 75 characters and CR LF\n";
    // The status is the highest of all files and not that of the last: bad, whole, prefix gives 2.
    // A missing or bad file does not stop the ones after it. In JSON the verdict for a bad file
    // goes to standard output with the others and standard error stays empty; in the quiet form
    // only the status is left.
    const struct {
        std::vector<std::string_view> names;
        VerdictForm form;
        Checked expected;
    } cases[] = {
        {{"whole"}, VerdictForm::text, {0, whole, ""}},
        {{"whole", "prefix"}, VerdictForm::text, {1, whole + prefix, ""}},
        {{"prefix", "bad", "whole"}, VerdictForm::text, {2, prefix + whole, bad}},
        {{"-", "whole"},
         VerdictForm::text,
         {1,
          "-: a prefix of the table of 3 points cut inside a record: 2 of its "
          "4 records and 30 bytes of the next, " +
              scaled + "\n" + whole,
          ""}},
        {{"whole", "missing"},
         VerdictForm::text,
         {2, whole, "talpo: missing: cannot be read: No such file or directory\n"}},
        {{"whole"}, VerdictForm::quiet, {0, "", ""}},
        {{"whole", "prefix"}, VerdictForm::quiet, {1, "", ""}},
        {{"bad", "whole", "prefix"}, VerdictForm::quiet, {2, "", ""}},
        {{"whole", "bad"},
         VerdictForm::json,
         {2,
          "{\"file\": \"whole\", \"verdict\": \"whole\", \"points\": 3, \"mode\": 1, \"records\": 4, \"of\": 4, "
          "\"record\": null, \"column\": null, \"expected\": null, \"found\": null, \"reason\": null}\n"
          "{\"file\": \"bad\", \"verdict\": \"no table\", \"points\": null, \"mode\": null, \"records\": null, "
          "\"of\": null, \"record\": null, \"column\": null, \"expected\": null, \"found\": null, \"reason\": \"no "
          "table: record 1 is 75 characters ending in LF alone; a record is 75 characters and CR LF\"}\n",
          ""}},
    };
    for (const auto& c : cases) {
        FakePlatform p;
        p.file("whole").bytes = three;
        p.file("prefix").bytes = L1 + L2;
        p.file("bad").bytes = without_cr(three);
        // Standard input is set for each case but matters only where "-" is among the names. It
        // holds 184 bytes, 2 records and 30 bytes of the third.
        p.set_input(three.substr(0, 2 * 77 + 30));
        const Checked got = check_all(p, c.names, c.form);
        const std::string shown = std::string(c.names[0]) + " ... (" + std::to_string(c.names.size()) + ")";
        EXPECT_EQ(got.status, c.expected.status) << shown;
        // The two streams are compared separately, so the order of lines within each is tested,
        // but not how the two are interleaved.
        EXPECT_EQ(got.out, c.expected.out) << shown;
        EXPECT_EQ(got.err, c.expected.err) << shown;
    }
}

// Standard input in reads of any size tells what a file of the same bytes does.
TEST(Check, StandardInputIsToldAsAFileWithTheSameBytes) {
    // One content for each path through the check: whole, prefix, cut, different, too long, and no
    // table for several reasons. The empty one queues no read at all, so the input is at its end
    // from the start.
    const std::string contents[] = {
        three,
        L1,
        L1 + L2,
        three.substr(0, 2 * 77 + 30),
        three.substr(0, three.size() - 1),
        with(three, 3, 49, '1'),
        with(three, 2, 8, '5'),
        three + L4,
        "",
        without_cr(three),
        L1.substr(0, 11),
    };
    for (const std::string& bytes : contents) {
        // The verdict on the file is the reference here. Whether it is right is tested above; this
        // test asks only that both ways of reading agree.
        const std::string from_file = check(bytes).line;
        // Reads of 1 byte split each CR from its LF. Of 7, a read ends with a record only once in
        // 11, as 7 * 11 = 77. Of 77, each read is one record, and 65536 takes the longest of these
        // contents at once.
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{77}, std::size_t{65536}}) {
            FakePlatform p;
            for (std::size_t at = 0; at < bytes.size(); at += chunk) p.set_input(bytes.substr(at, chunk));
            const CheckVerdict v = check_table(p, "-");
            // Drops the "t" and keeps the rest, so only the name may differ.
            EXPECT_EQ(v.line, "-" + from_file.substr(1)) << chunk << ": " << from_file;
            // The name "-" must lead to the input that is already open and never to a file of that
            // name.
            EXPECT_EQ(p.count(FakePlatform::Op::open), 0u);
        }
    }
}

// A name is escaped as the fields are in the line (no control byte reaches
// a terminal, a line end makes no second line), and is valid JSON however
// many of its bytes are not UTF-8.
TEST(Check, NamesAreEscapedInTheLineAndInJson) {
    const struct {
        std::string name, in_line, in_json;
    } cases[] = {
        {"two\nlines", "two\\x0alines", "two\\u000alines"},
        {"\x1b[31mred", "\\x1b[31mred", "\\u001b[31mred"},
        {"tab\there\x7f", "tab\\x09here\\x7f", "tab\\u0009here\\u007f"},
        {"q\"uote\\", "q\"uote\\x5c", "q\\\"uote\\\\"},
        {"tabl\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "tabl\\xc3\\xa9 \\xe2\\x82\\xac \\xf0\\x9f\\x98\\x80",
         "tabl\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"stray \xff \xc3 \x80", "stray \\xff \\xc3 \\x80", "stray \\u00ff \\u00c3 \\u0080"},
        {"overlong \xc0\xaf \xe0\x80\xaf", "overlong \\xc0\\xaf \\xe0\\x80\\xaf",
         "overlong \\u00c0\\u00af \\u00e0\\u0080\\u00af"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80", "surrogate \\u00ed\\u00a0\\u0080"},
        {"beyond \xf4\x90\x80\x80", "beyond \\xf4\\x90\\x80\\x80", "beyond \\u00f4\\u0090\\u0080\\u0080"},
        {"cut \xe2\x82", "cut \\xe2\\x82", "cut \\u00e2\\u0082"},
    };
    for (const auto& c : cases) {
        // A file that exists brings its name into a verdict on standard output, and a missing one
        // into a message on standard error. Both ways must escape it.
        for (const bool present : {true, false}) {
            FakePlatform p;
            if (present) p.file(c.name).bytes = L1 + L2;
            const std::string_view names[] = {c.name};
            ASSERT_EQ(check_files(p, names, VerdictForm::text), present ? 1 : 2);
            if (present) {
                EXPECT_EQ(p.output,
                          c.in_line + ": a prefix of the table of 3 points: 2 of its 4 records, " + scaled + "\n");
            } else {
                EXPECT_EQ(p.error_output, "talpo: " + c.in_line + ": cannot be read: No such file or directory\n");
            }
            // A second platform, so that the output holds the JSON alone and not the text line
            // written before it.
            FakePlatform q;
            if (present) q.file(c.name).bytes = L1 + L2;
            check_files(q, names, VerdictForm::json);
            // A search backwards from position 0 can match only at the start, so this tests that
            // the output begins with the escaped name.
            EXPECT_EQ(q.output.rfind("{\"file\": \"" + c.in_json + "\", ", 0), 0u) << q.output;
            // The first line end is also the last byte, so the object stays on one line even when
            // the name holds a line end.
            EXPECT_EQ(q.output.find('\n'), q.output.size() - 1) << q.output;
        }
    }
}

// A verdict or reason that cannot be written is trouble, told on standard
// error when that still takes it; the files after it are not checked.
TEST(Check, AVerdictThatCannotBeWrittenIsAWriteError) {
    using Fault = FakePlatform::Fault;
    // Ties the fault to one handle, 1 for standard output or 2 for standard error. Without this a
    // fault meant for the verdict could also hit the message about it.
    const auto on = [](platform::Handle h, Fault f) {
        f.handle = h;
        return f;
    };
    // A fault with true at its end also fails the later writes on its handle, so with standard
    // error broken both the reason and the message are lost and only status 2 remains. That case
    // expects no output for "whole" either, which shows that checking stopped. Each verdict is one
    // write, so failing the second leaves the first intact. The short write lets through 10 bytes,
    // exactly the text up to the quote that opens the name.
    const struct {
        const char* what;
        std::vector<std::string_view> names;
        VerdictForm form;
        Fault fault;
        Checked expected;
    } cases[] = {
        {"standard output full",
         {"whole", "prefix"},
         VerdictForm::text,
         on(1, Fault::fail(FakePlatform::Op::write, 1, SysError::no_space, true)),
         {2, "", "talpo: write error: No space left on device\n"}},
        {"the second verdict",
         {"whole", "prefix"},
         VerdictForm::text,
         on(1, Fault::fail(FakePlatform::Op::write, 2, SysError::io_error)),
         {2, "whole: a whole table of 3 points (4 records), " + scaled + "\n", "talpo: write error: I/O error\n"}},
        {"written in part",
         {"whole"},
         VerdictForm::json,
         on(1, Fault::short_write(1, 10, SysError::no_space)),
         {2, "{\"file\": \"", "talpo: write error: No space left on device\n"}},
        {"standard output closed",
         {"whole"},
         VerdictForm::text,
         on(1, Fault::fail(FakePlatform::Op::write, 1, SysError::invalid_handle)),
         {2, "", "talpo: write error: Bad file descriptor\n"}},
        {"the reason, and then the message",
         {"missing", "whole"},
         VerdictForm::text,
         on(2, Fault::fail(FakePlatform::Op::write, 1, SysError::io_error, true)),
         {2, "", ""}},
        {"quiet writes nothing",
         {"whole"},
         VerdictForm::quiet,
         on(1, Fault::fail(FakePlatform::Op::write, 1, SysError::no_space, true)),
         {0, "", ""}},
    };
    for (const auto& c : cases) {
        FakePlatform p;
        p.file("whole").bytes = three;
        p.file("prefix").bytes = L1 + L2;
        p.faults.push_back(c.fault);
        const Checked got = check_all(p, c.names, c.form);
        // A write error gives 2 even where the files checked are whole or a prefix. The quiet form
        // writes nothing, never meets the fault and keeps its 0.
        EXPECT_EQ(got.status, c.expected.status) << c.what;
        EXPECT_EQ(got.out, c.expected.out) << c.what;
        EXPECT_EQ(got.err, c.expected.err) << c.what;
    }
}

}  // namespace
}  // namespace talpo
