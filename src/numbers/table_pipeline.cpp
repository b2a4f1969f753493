#include "numbers/table_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace talpo {

namespace {

// A block goes through the stages in order; the grid and the sums of block
// k wait for those of block k-1, the panels and the texts for nothing but
// their own block's earlier stage.
enum class Stage : std::uint8_t { free, gridded, paneled, summed, formatted };

// Each block on its own cache lines: its stage and counts change under the
// lock while other threads read the neighbours'.
struct alignas(64) Block {
    std::int64_t index = -1;
    std::int32_t count = 0;   // steps in the block
    std::int32_t good = 0;    // steps made whole: fewer than count when a condition ends the table here
    std::exception_ptr stop;  // that condition
    double start = 0.0;       // the grid point before the block's first
    std::unique_ptr<double[]> grid, estimate, difference, integral, error;
    std::unique_ptr<char[]> lines;  // what the writer hands to the channel
    Stage stage = Stage::free;
    bool claimed = false;  // its panels or its texts are being made

    // False when the memory for n steps cannot be had.
    bool make(std::size_t n) {
        for (std::unique_ptr<double[]>* a : {&grid, &estimate, &difference, &integral, &error}) {
            a->reset(new (std::nothrow) double[n]);
            if (!*a) return false;
        }
        lines.reset(new (std::nothrow) char[n * table_line_length]);
        return lines != nullptr;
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
    void run(const LineSink& sink) { serve(&sink); }

private:
    Block& slot(std::int64_t k) { return ring_[static_cast<std::size_t>(k % static_cast<std::int64_t>(ring_.size()))]; }
    Task claim(bool writer);
    unsigned ready_work();
    void perform(const Task& t, const LineSink* sink);
    void finish(const Task& t);
    void serve(const LineSink* sink);

    TableRecords& records_;
    std::vector<Block> ring_;
    std::int64_t end_block_;  // no block from here on is made
    std::int64_t next_grid_ = 0;
    std::int64_t next_sums_ = 0;
    std::int64_t next_write_ = 0;
    bool grid_busy_ = false;
    bool sums_busy_ = false;
    bool cancelled_ = false;
    // Who sleeps: a finished task wakes only as many as there is work for,
    // and the writer only when its next block is ready.
    unsigned idle_workers_ = 0;
    bool writer_idle_ = false;
    std::mutex mutex_;
    std::condition_variable workers_wait_;
    std::condition_variable writer_waits_;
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
    const std::size_t used = std::min<std::size_t>(threads, ring_.size() / 2);
    try {
        while (workers_.size() + 1 < used) workers_.emplace_back([this] { serve(nullptr); });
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
    // The writer's own time is the run's limit: it computes only while every
    // worker is busy.
    if (writer && idle_workers_ > 0) return {};
    if (!sums_busy_ && next_sums_ < next_grid_) {
        Block& b = slot(next_sums_);
        if (b.stage == Stage::paneled && !b.claimed) {
            sums_busy_ = true;
            return {TaskKind::sums, &b};
        }
    }
    if (!grid_busy_ && next_grid_ < end_block_ && next_grid_ - next_write_ < static_cast<std::int64_t>(ring_.size())) {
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

// The tasks that a worker could claim now, stopping at the number of idle
// workers: the most worth waking.
unsigned Pipeline::ready_work() {
    if (cancelled_) return 0;
    unsigned n = 0;
    if (!sums_busy_ && next_sums_ < next_grid_) {
        const Block& b = slot(next_sums_);
        n += b.stage == Stage::paneled && !b.claimed;
    }
    n += !grid_busy_ && next_grid_ < end_block_ && next_grid_ - next_write_ < static_cast<std::int64_t>(ring_.size());
    for (std::int64_t k = next_write_; k < next_grid_ && n <= idle_workers_; ++k) {
        const Block& b = slot(k);
        n += (b.stage == Stage::summed || b.stage == Stage::gridded) && !b.claimed;
    }
    return n;
}

void Pipeline::perform(const Task& t, const LineSink* sink) {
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
                    format_table_line(records_.record_of(b.grid[j], {b.integral[j], b.error[j]}),
                                      b.lines.get() + j * table_line_length);
                } catch (...) {
                    b.good = i;
                    b.stop = std::current_exception();
                    break;
                }
            }
            break;
        case TaskKind::write:
            if (b.good > 0) (*sink)(b.lines.get(), b.good);
            if (b.stop) std::rethrow_exception(b.stop);
            break;
        case TaskKind::none: break;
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
        case TaskKind::none: break;
    }
}

// The loop of every thread until the table is made or the run cancelled.
// The calling thread passes the sink: it alone writes, and it leaves once
// the last block is written; the others leave when cancelled.
void Pipeline::serve(const LineSink* sink) {
    const bool writer = sink != nullptr;
    std::condition_variable& waits = writer ? writer_waits_ : workers_wait_;
    Task t;
    for (;;) {
        unsigned wake_workers = 0;
        bool wake_writer = false;
        {
            std::unique_lock lock(mutex_);
            if (t.kind != TaskKind::none) {
                finish(t);
                // This thread takes one of the tasks now ready itself.
                const unsigned ready = ready_work();
                wake_workers = std::min(writer ? ready : ready - (ready > 0), idle_workers_);
                if (writer_idle_ && next_write_ < end_block_) {
                    const Block& b = slot(next_write_);
                    wake_writer = b.index == next_write_ && b.stage == Stage::formatted;
                }
                t = {};
            }
            for (;;) {
                if (writer ? next_write_ >= end_block_ : cancelled_) break;
                t = claim(writer);
                if (t.kind != TaskKind::none) break;
                // The wakeups owed go out before this thread sleeps.
                if (std::exchange(wake_writer, false)) writer_waits_.notify_one();
                for (; wake_workers > 0; --wake_workers) workers_wait_.notify_one();
                if (writer)
                    writer_idle_ = true;
                else
                    ++idle_workers_;
                waits.wait(lock);
                if (writer)
                    writer_idle_ = false;
                else
                    --idle_workers_;
            }
        }
        if (wake_writer) writer_waits_.notify_one();
        for (unsigned i = 0; i < wake_workers; ++i) workers_wait_.notify_one();
        if (t.kind == TaskKind::none) return;
        perform(t, sink);
    }
}

}  // namespace

unsigned pipeline_threads(std::int32_t point_count, std::optional<std::string_view> setting, unsigned processors) {
    if (point_count < parallel_point_count) return 1;
    if (setting) {
        unsigned n = 0;
        bool valid = !setting->empty();
        for (const char c : *setting) {
            if (c < '0' || c > '9')
                valid = false;
            else if (n < pipeline_max_threads)
                n = n * 10 + static_cast<unsigned>(c - '0');
        }
        if (valid && n >= 1) return std::min(n, pipeline_max_threads);
    }
    return processors;
}

void make_steps(TableRecords& records, unsigned threads, const LineSink& sink) {
    threads = std::min(threads, pipeline_max_threads);
    if (threads > 1) {
        Pipeline pipeline(records, threads);
        if (pipeline.ready()) {
            pipeline.run(sink);
            return;
        }
    }
    // Its memory given back first: the one thread may need it. One block's
    // lines, handed over as they fill, or one line at a time when not even
    // that much memory can be had; a condition comes after the lines before it.
    std::unique_ptr<char[]> block(new (std::nothrow) char[pipeline_block_records * table_line_length]);
    char one[table_line_length];
    char* const lines = block ? block.get() : one;
    const std::int32_t capacity = block ? pipeline_block_records : 1;
    std::int32_t held = 0;
    std::exception_ptr stop;
    TableRecord r;
    for (;;) {
        try {
            if (!records.next(r)) break;
        } catch (...) {
            stop = std::current_exception();
            break;
        }
        format_table_line(r, lines + static_cast<std::size_t>(held) * table_line_length);
        if (++held == capacity) {
            sink(lines, held);
            held = 0;
        }
    }
    if (held > 0) sink(lines, held);
    if (stop) std::rethrow_exception(stop);
}

}  // namespace talpo
