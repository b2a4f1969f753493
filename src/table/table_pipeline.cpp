#include "table/table_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace talpo {

namespace {

// A block goes through the stages in order; the grid and the sums of block
// k wait for those of block k-1, the panels and the texts for nothing but
// their own block's earlier stage.
enum class Stage : std::uint8_t { free, gridded, paneled, summed, formatted };

struct Block {
    std::int64_t index = -1;
    std::int32_t count = 0;  // steps in the block
    std::int32_t good = 0;   // steps made whole: fewer than count when a condition ends the table here
    std::exception_ptr stop; // that condition
    double start = 0.0;      // the grid point before the block's first
    std::unique_ptr<double[]> grid, estimate, difference, integral, error;
    std::unique_ptr<TableRecordText[]> text;
    Stage stage = Stage::free;
    bool claimed = false;    // its panels or its texts are being made

    // False when the memory for n steps cannot be had.
    bool make(std::size_t n) {
        for (std::unique_ptr<double[]>* a : {&grid, &estimate, &difference, &integral, &error}) {
            a->reset(new (std::nothrow) double[n]);
            if (!*a) return false;
        }
        text.reset(new (std::nothrow) TableRecordText[n]);
        return text != nullptr;
    }
};

enum class TaskKind : std::uint8_t { none, write, sums, grid, texts, panels };

struct Task {
    TaskKind kind = TaskKind::none;
    Block* block = nullptr;
};

class Pipeline {
public:
    Pipeline(TableRecords& records, unsigned threads);
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // Whether memory and threads were had for at least one worker; if not,
    // the table is better made by the plain loop on the calling thread.
    bool ready() const { return !workers_.empty(); }
    void run(const RecordSink& sink) { serve(&sink); }

private:
    Block& slot(std::int64_t k) { return ring_[static_cast<std::size_t>(k % static_cast<std::int64_t>(ring_.size()))]; }
    Task claim(bool writer);
    void perform(const Task& t, const RecordSink* sink);
    void finish(const Task& t);
    void serve(const RecordSink* sink);

    TableRecords& records_;
    std::vector<Block> ring_;
    std::int64_t end_block_;  // no block from here on is made
    std::int64_t next_grid_ = 0;
    std::int64_t next_sums_ = 0;
    std::int64_t next_write_ = 0;
    bool grid_busy_ = false;
    bool sums_busy_ = false;
    bool cancelled_ = false;
    std::mutex mutex_;
    // A finished task makes at most two others ready, besides the one its
    // thread then takes itself: waking every thread each time costs more
    // than the work.
    std::condition_variable workers_wait_;
    std::condition_variable writer_waits_;
    void wake() {
        workers_wait_.notify_one();
        workers_wait_.notify_one();
        writer_waits_.notify_one();
    }
    std::vector<std::thread> workers_;
};

// Never throws: blocks and threads that cannot be had mean fewer workers.
Pipeline::Pipeline(TableRecords& records, unsigned threads) : records_(records) {
    const std::int64_t steps = records.steps_left();
    end_block_ = (steps + pipeline_block_records - 1) / pipeline_block_records;
    const unsigned blocks = std::min(pipeline_max_blocks, 4 * threads);
    try {
        ring_.reserve(blocks);
        workers_.reserve(threads - 1);
    } catch (const std::bad_alloc&) {
        return;
    }
    while (ring_.size() < blocks) {
        Block b;
        if (!b.make(pipeline_block_records)) break;
        ring_.push_back(std::move(b));
    }
    // Two blocks at least for each thread, the caller's included, or the
    // threads only wait for one another.
    const std::size_t helpers = std::min<std::size_t>(threads, ring_.size() / 2);
    try {
        while (workers_.size() + 1 < helpers) workers_.emplace_back([this] { serve(nullptr); });
    } catch (const std::exception&) {
        // No thread, or no memory for one: the ones there do it all.
    }
}

Pipeline::~Pipeline() {
    {
        const std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    workers_wait_.notify_all();
    for (std::thread& t : workers_) t.join();
}

// The most urgent task there is: the next block's records for the caller,
// then the serial stages, which hold up everything after them, then texts
// (nearer the writing) before panels.
Task Pipeline::claim(bool writer) {
    if (cancelled_) return {};
    if (writer && next_write_ < end_block_) {
        Block& b = slot(next_write_);
        if (b.index == next_write_ && b.stage == Stage::formatted) return {TaskKind::write, &b};
    }
    if (!sums_busy_ && next_sums_ < next_grid_) {
        Block& b = slot(next_sums_);
        if (b.stage == Stage::paneled && !b.claimed) {
            sums_busy_ = true;
            return {TaskKind::sums, &b};
        }
    }
    if (!grid_busy_ && next_grid_ < end_block_ &&
        next_grid_ - next_write_ < static_cast<std::int64_t>(ring_.size())) {
        grid_busy_ = true;
        Block& b = slot(next_grid_);
        b.index = next_grid_;
        return {TaskKind::grid, &b};
    }
    for (std::int64_t k = next_write_; k < next_sums_; ++k) {
        Block& b = slot(k);
        if (b.stage == Stage::summed && !b.claimed) {
            b.claimed = true;
            return {TaskKind::texts, &b};
        }
    }
    for (std::int64_t k = next_write_; k < next_grid_; ++k) {
        Block& b = slot(k);
        if (b.stage == Stage::gridded && !b.claimed) {
            b.claimed = true;
            return {TaskKind::panels, &b};
        }
    }
    return {};
}

void Pipeline::perform(const Task& t, const RecordSink* sink) {
    Block& b = *t.block;
    switch (t.kind) {
    case TaskKind::grid:
        b.count = std::min(pipeline_block_records, records_.steps_left());
        b.good = b.count;
        b.stop = nullptr;
        b.start = records_.grid_point();
        for (std::int32_t i = 0; i < b.count; ++i) {
            try {
                b.grid[static_cast<std::size_t>(i)] = records_.step_grid();
            } catch (...) {
                b.good = i;
                b.stop = std::current_exception();
                break;
            }
        }
        break;
    case TaskKind::panels:
        for (std::int32_t i = 0; i < b.good; ++i) {
            const auto j = static_cast<std::size_t>(i);
            const PanelResult p = panel_quadrature(j == 0 ? b.start : b.grid[j - 1], b.grid[j]);
            b.estimate[j] = p.estimate;
            b.difference[j] = p.difference;
        }
        break;
    case TaskKind::sums:
        for (std::int32_t i = 0; i < b.good; ++i) {
            const auto j = static_cast<std::size_t>(i);
            const TableRecords::Sums s = records_.accumulate({b.estimate[j], b.difference[j]});
            b.integral[j] = s.integral;
            b.error[j] = s.error;
        }
        break;
    case TaskKind::texts:
        for (std::int32_t i = 0; i < b.good; ++i) {
            const auto j = static_cast<std::size_t>(i);
            try {
                b.text[j] = format_table_record(records_.record_of(b.grid[j], {b.integral[j], b.error[j]}));
            } catch (...) {
                b.good = i;
                b.stop = std::current_exception();
                break;
            }
        }
        break;
    case TaskKind::write:
        for (std::int32_t i = 0; i < b.good; ++i) (*sink)(b.text[static_cast<std::size_t>(i)]);
        if (b.stop) std::rethrow_exception(b.stop);
        break;
    case TaskKind::none:
        break;
    }
}

void Pipeline::finish(const Task& t) {
    Block& b = *t.block;
    switch (t.kind) {
    case TaskKind::grid:
        b.stage = Stage::gridded;
        grid_busy_ = false;
        ++next_grid_;
        if (b.stop) end_block_ = next_grid_;
        break;
    case TaskKind::panels:
        b.stage = Stage::paneled;
        b.claimed = false;
        break;
    case TaskKind::sums:
        b.stage = Stage::summed;
        sums_busy_ = false;
        ++next_sums_;
        break;
    case TaskKind::texts:
        b.stage = Stage::formatted;
        b.claimed = false;
        break;
    case TaskKind::write:
        b.stage = Stage::free;
        b.index = -1;
        ++next_write_;
        break;
    case TaskKind::none:
        break;
    }
}

// The loop of every thread until the table is made or the run cancelled.
// The calling thread passes the sink: it alone writes, and it leaves once
// the last block is written; the others leave when cancelled.
void Pipeline::serve(const RecordSink* sink) {
    const bool writer = sink != nullptr;
    std::condition_variable& waits = writer ? writer_waits_ : workers_wait_;
    for (;;) {
        Task t;
        {
            std::unique_lock lock(mutex_);
            waits.wait(lock, [&] {
                if (writer ? next_write_ >= end_block_ : cancelled_) return true;
                t = claim(writer);
                return t.kind != TaskKind::none;
            });
            if (t.kind == TaskKind::none) return;
        }
        perform(t, sink);
        {
            const std::lock_guard lock(mutex_);
            finish(t);
        }
        wake();
    }
}

}  // namespace

void make_steps(TableRecords& records, unsigned threads, const RecordSink& sink) {
    threads = std::min(threads, pipeline_max_threads);
    if (threads > 1) {
        Pipeline pipeline(records, threads);
        if (pipeline.ready()) {
            pipeline.run(sink);
            return;
        }
    }
    // Its memory given back first: the one thread may need it.
    TableRecord r;
    while (records.next(r)) sink(format_table_record(r));
}

}  // namespace talpo
