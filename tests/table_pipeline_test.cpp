// The table made on several threads against the same table made on one:
// every record's line, in order, at block and ring boundaries; a writer that
// stops the run part-way; and many short runs that end at random moments.
#include <cstdint>
#include <new>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "repetitions.h"
#include "numbers/table_pipeline.h"

namespace talpo {
namespace {

std::string line_of(const TableRecord& r) {
    const TableRecordText t = format_table_record(r);
    return std::string(t.data(), t.size()) + "\r\n";
}

// The sink as one record at a time: each line of each block, in order.
template <typename F>
LineSink each_line(F f) {
    return [f](const char* lines, std::int32_t count) mutable {
        for (std::int32_t i = 0; i < count; ++i)
            f(std::string_view(lines + static_cast<std::size_t>(i) * table_line_length, table_line_length));
    };
}

struct Case {
    std::int32_t points;
    bool scaled;
    unsigned threads;
};

// The one-thread table is made in step, inside the sink, so that no table
// is held whole.
void expect_same_records(const Case& c) {
    TableRecords serial(c.points, c.scaled);
    TableRecords parallel(c.points, c.scaled);
    serial.begin_steps();
    parallel.begin_steps();
    std::int64_t seen = 0;
    make_steps(parallel, c.threads, each_line([&](std::string_view got) {
                   TableRecord r;
                   ASSERT_TRUE(serial.next(r)) << "more records than points";
                   const std::string want = line_of(r);
                   ++seen;
                   if (got != want) FAIL() << "record " << seen + 1 << ":\n  " << got << "\n  " << want;
               }));
    TableRecord r;
    EXPECT_FALSE(serial.next(r)) << "the table ended after " << seen << " steps";
    EXPECT_EQ(seen, c.points);
}

TEST(Pipeline, EveryRecordAsOneThreadMakesIt) {
    const std::int32_t block = pipeline_block_records;
    const Case cases[] = {
        {1, false, 2},
        // One thread: its lines go out a block at a time too.
        {2 * block + 7, true, 1},
        {block - 1, true, 3},
        {block, false, 2},
        {block + 1, true, 2},
        {parallel_point_count, false, 4},
        // Past the ring of blocks (four a thread, up to its most) more than
        // once, so that slots are used again; where runs are slowest, the
        // smaller ring of three threads.
        test::smaller_samples ? Case{2 * 4 * 3 * block + 5, true, 3}
                              : Case{2 * static_cast<std::int32_t>(pipeline_max_blocks) * block + 5, true, 64},
        {test::smaller_samples ? 100003 : 1000003, false, 7},
        // More threads than the pipeline takes.
        {100000, true, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.points) + (c.scaled ? " scaled, " : " unscaled, ") + std::to_string(c.threads) +
                     " threads");
        expect_same_records(c);
    }
}

// Memory that cannot be had at any one allocation of the pipeline (a ring
// block, the list of workers, a thread's start) means fewer threads, down to
// the one-thread path: the same records, and no exception.
TEST(Pipeline, EveryAllocationFailingInTurnGivesTheSameRecords) {
    const std::int32_t points = 3 * pipeline_block_records + 5;
    std::uint64_t digest = 0;
    std::int64_t seen = 0;
    // Made before the counting: the sink itself allocates nothing.
    const LineSink sink = [&](const char* lines, std::int32_t count) {
        const std::string_view bytes(lines, static_cast<std::size_t>(count) * table_line_length);
        for (const char c : bytes) digest = (digest ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
        seen += count;
    };
    TableRecords serial(points, true);
    serial.begin_steps();
    digest = 0xcbf29ce484222325u;
    make_steps(serial, 1, sink);
    const std::uint64_t want = digest;

    for (long k = 1;; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
        TableRecords records(points, true);
        records.begin_steps();
        digest = 0xcbf29ce484222325u;
        seen = 0;
        test::allocations = 0;
        test::fail_at = k;
        test::counting = true;
        bool threw = false;
        try {
            make_steps(records, 4, sink);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        test::counting = false;
        test::fail_at = 0;
        ASSERT_FALSE(threw);
        ASSERT_EQ(seen, points);
        ASSERT_EQ(digest, want);
        if (test::allocations < k) break;  // every allocation has failed once
    }
}

#if defined(TALPO_LARGE_TABLES)
TEST(Pipeline, TenMillionPointsInBothTablesAsOneThreadMakesThem) {
    expect_same_records({10000000, false, 8});
    expect_same_records({10000000, true, 8});
}
#endif

struct Stop : std::runtime_error {
    Stop() : std::runtime_error("stop") {}
};

// The writer's failure (a write-out, an interrupt) ends the run at once: no
// record after it reaches the writer, and the threads are gone when the
// failure arrives. On one thread too, where the plain loop hands over a
// block of lines at a time.
TEST(Pipeline, AWriterThatStopsGetsNoRecordAfterIt) {
    const std::int64_t block = pipeline_block_records;
    for (const unsigned threads : {4u, 1u}) {
        for (const std::int64_t at :
             {std::int64_t{0}, std::int64_t{1}, block - 1, block, 7 * block + 3, std::int64_t{299999}}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, stop at " + std::to_string(at));
            TableRecords records(300000, false);
            records.begin_steps();
            std::int64_t calls = 0;
            EXPECT_THROW(make_steps(records, threads, each_line([&](std::string_view) {
                                        if (calls++ == at) throw Stop();
                                    })),
                         Stop);
            EXPECT_EQ(calls, at + 1);
        }
    }
}

// Runs that end at every kind of moment, with the threads at any stage.
TEST(Pipeline, ManyRunsEndingAnywhereNeitherHangNorLeak) {
    std::mt19937 random(12345);
    for (int trial = 0; trial < test::draws(200); ++trial) {
        const auto points = static_cast<std::int32_t>(1 + random() % 40000);
        const auto threads = static_cast<unsigned>(2 + random() % 8);
        const auto at = static_cast<std::int64_t>(random() % static_cast<unsigned>(points + points / 4 + 1));
        TableRecords records(points, trial % 2 == 0);
        records.begin_steps();
        std::int64_t calls = 0;
        try {
            make_steps(records, threads, each_line([&](std::string_view) {
                           if (calls++ == at) throw Stop();
                       }));
            ASSERT_GE(at, points);
            ASSERT_EQ(calls, points);
        } catch (const Stop&) {
            ASSERT_LT(at, points);
            ASSERT_EQ(calls, at + 1);
        }
    }
}

// TALPO_THREADS as the table run and --check both read it.
TEST(Pipeline, ThreadsAsTheSettingAsksOrOneAProcessor) {
    const struct {
        std::int32_t points;
        const char* setting;  // null: not set
        unsigned threads;
    } cases[] = {
        {parallel_point_count, nullptr, 6}, {parallel_point_count - 1, "8", 1},
        {parallel_point_count, "8", 8},     {parallel_point_count, "1", 1},
        {parallel_point_count, "007", 7},   {parallel_point_count, "64", 64},
        {parallel_point_count, "65", 64},   {parallel_point_count, "99999999999999999999", 64},
        {parallel_point_count, "0", 6},     {parallel_point_count, "", 6},
        {parallel_point_count, "4 ", 6},    {parallel_point_count, "-4", 6},
        {parallel_point_count, "four", 6},
    };
    for (const auto& c : cases) {
        const std::optional<std::string_view> setting =
            c.setting ? std::optional<std::string_view>(c.setting) : std::nullopt;
        EXPECT_EQ(pipeline_threads(c.points, setting, 6), c.threads) << (c.setting ? c.setting : "unset");
    }
}

}  // namespace
}  // namespace talpo
