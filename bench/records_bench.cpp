// The per-point path of the table run: one table record of three doubles on a
// file channel, against the three conversions alone, and one scratch round
// trip (a double written into the scratch record and read back).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "textio/channels.h"
#include "convert/format_double.h"
#include "textio/free_format_input.h"
#include "textio/free_format_output.h"
#include "textio/runtime.h"

namespace {

using namespace talpo;
using namespace talpo::platform;

// Takes every byte and keeps none, so that only the text layer is measured.
class NullPlatform final : public Platform {
public:
    Handle standard_handle(StandardStream s) override { return static_cast<Handle>(s); }
    void set_binary(Handle) override {}
    DeviceKind device_kind(Handle) override { return DeviceKind::other; }
    bool is_terminal(Handle) override { return false; }
    bool exists(std::string_view) override { return false; }
    LookUpResult look_up(std::string_view) override { return {}; }
    // The caller's buffer must have room for the name and one more byte for the terminator; the
    // returned length leaves the terminator out.
    FullPathResult full_path(std::string_view name, std::span<char> buffer) override {
        std::memcpy(buffer.data(), name.data(), name.size());
        buffer[name.size()] = '\0';
        return {name.size(), SysError::none};
    }
    // Each open succeeds with the same handle, whatever the name, and touches no file.
    OpenResult open(std::string_view, OpenMode) override { return {10, SysError::none}; }
    IoResult read(Handle, void*, std::size_t) override { return {}; }
    // Reports the whole size as written, so a caller is left with no remainder to send again. The
    // data is never read.
    IoResult write(Handle, const void*, std::size_t size) override {
        ++writes;
        return {size, SysError::none, false};
    }
    SysError truncate(Handle, std::uint64_t) override { return SysError::none; }
    SysError close(Handle) override { return SysError::none; }
    std::span<const std::string> environment() override { return {}; }
    void set_floating_point_environment() override {}
    void arm_interrupt() override {}
    bool interrupt_pending() override { return false; }
    bool show_message_box(std::string_view) override { return true; }
    unsigned processor_count() override { return 1; }
    void arm_fault_handler(FaultHandler) override {}

    // Counts calls to write, not bytes.
    std::size_t writes = 0;
};

// Values like a table's: grid points, integrals, scales.
const std::vector<double>& values() {
    // Built once, on first use, as 1024 groups of three laid end to end: 3072 doubles.
    static const std::vector<double> v = [] {
        std::vector<double> r;
        double b = -6.0;
        for (int i = 0; i < 1024; ++i) {
            // The step 6/1024 is exact in binary, so b gathers no rounding error and ends at
            // exactly 0.
            b = b + 6.0 / 1024;
            r.push_back(b);
            r.push_back(0.0463882839002692 + i * 1e-4);
            // The third value grows evenly from about 0.00046 to about 0.475.
            r.push_back(4.63882839002692e-17 * (i + 1) * 1e13);
        }
        return r;
    }();
    return v;
}

void TableRecord(benchmark::State& state) {
    // Declared before the runtime that is built on it, so it is destroyed after it.
    NullPlatform p;
    Runtime rt(p);
    // The channel is opened once, outside the loop; an iteration is one record, from begin_output
    // to end_output.
    open_file_channel(rt, 1, "TALPO.OUT");
    const std::vector<double>& v = values();
    std::size_t i = 0;
    for (auto _ : state) {
        begin_output(rt, 1);
        put_double(rt, v[i]);
        put_double(rt, v[i + 1]);
        put_double(rt, v[i + 2]);
        end_output(rt);
        // The length is a multiple of three, so i + 2 stays in range: after 3069 the index returns
        // to 0.
        i = (i + 3) % v.size();
    }
    // The total is divided by the iterations, so a figure below one means that several records
    // shared a write. It is taken before the channels are closed, which keeps writes made by
    // closing out of it.
    state.counters["writes_per_record"] =
        benchmark::Counter(static_cast<double>(p.writes), benchmark::Counter::kAvgIterations);
    close_all_channels(rt, nullptr);
}
BENCHMARK(TableRecord);

// The baseline for TableRecord: the same values in the same order, without the channel. The gap
// between the two times is the cost of the text layer.
void ThreeConversions(benchmark::State& state) {
    const std::vector<double>& v = values();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_double(v[i]));
        benchmark::DoNotOptimize(format_double(v[i + 1]));
        benchmark::DoNotOptimize(format_double(v[i + 2]));
        i = (i + 3) % v.size();
    }
}
BENCHMARK(ThreeConversions);

void ScratchRoundTrip(benchmark::State& state) {
    NullPlatform p;
    Runtime rt(p);
    ScratchRecord scratch;
    const std::vector<double>& v = values();
    std::size_t i = 0;
    double back = 0.0;
    // The item list is made once and names back as its target, so each read delivers its value
    // there without the list being rebuilt.
    const ReadItem items[] = {ReadItem::real(back)};
    for (auto _ : state) {
        begin_output(rt, scratch);
        put_double(rt, v[i]);
        // The record is ended before it is read, so the read finds a finished line.
        end_output(rt);
        read_free_format(rt, scratch, items);
        benchmark::DoNotOptimize(back);
        // Steps by three although one value is used, so only the grid points, the first of each
        // group, make the trip.
        i = (i + 3) % v.size();
    }
}
BENCHMARK(ScratchRoundTrip);

}  // namespace
