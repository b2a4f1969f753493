// The steps of a large table made on several threads and handed over in
// order. The grid chain and the running sums run in order, one block of
// records at a time, wherever a thread is free for them; the panels and the
// formatting of whole records, each straight into its line of the block,
// run on any thread. Only the calling thread hands out the blocks, so
// whatever it does with them (the channel operations, their reports, an
// interrupt) happens there, in order, exactly as in a run on one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "numbers/table_records.h"

namespace talpo {

// Below this many points a table stays on the calling thread: starting
// threads would cost more than it saves.
inline constexpr std::int32_t parallel_point_count = 65536;

// count records' lines (table_line_length bytes each, CR LF included), back
// to back.
using LineSink = std::function<void(const char* lines, std::int32_t count)>;

// Makes the remaining steps of records (begin_steps already called) on
// `threads` threads, the calling one included, and passes their lines to
// sink a block at a time, in order, on the calling thread. A condition the
// steps raise (the one next() would raise) is raised after the lines before
// it have been passed; one that sink raises ends the run at once. Either way
// work made ahead is dropped, and every thread has ended before this returns
// or throws. Memory is bounded whatever the point count. With threads 1, or
// when not even one more thread and its blocks can be had, everything runs on
// the calling thread: memory or threads running short mean fewer threads,
// never a different table, and no exception of their own.
void make_steps(TableRecords& records, unsigned threads, const LineSink& sink);

// The records per block, and the most blocks held at once.
inline constexpr std::int32_t pipeline_block_records = 4096;
inline constexpr unsigned pipeline_max_blocks = 64;
inline constexpr unsigned pipeline_max_threads = 64;

// The threads for a table of point_count points: setting (the value of
// TALPO_THREADS) when it is a whole number from 1 up, at most
// pipeline_max_threads, else processors; small tables always take one.
unsigned pipeline_threads(std::int32_t point_count, std::optional<std::string_view> setting, unsigned processors);

}  // namespace talpo
