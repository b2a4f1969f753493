#include "table/table_run.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "numbers/table_pipeline.h"
#include "table/progress.h"
#include "numbers/table_records.h"
#include "textio/channels.h"
#include "textio/free_format_input.h"
#include "textio/free_format_output.h"
#include "textio/runtime.h"

namespace talpo {

namespace {

constexpr std::string_view first_prompt = " ENTER THE NUMBER OF POINTS BEYOND -6";
constexpr std::string_view second_prompt = " enter 1 to produce Talpo(z), 0 to produce AiGauss";
constexpr std::string_view output_file = "TALPO.OUT";

// An answer given is read from its text as the console's line would be;
// one not given is asked.
void answer(Runtime& rt, std::string_view prompt, const std::optional<std::string_view>& given, std::int32_t& value) {
    const ReadItem items[] = {ReadItem::integer(value)};
    if (given) return read_free_format(rt, *given, items);
    begin_output(rt);
    put_text(rt, prompt);
    end_output(rt);
    read_free_format(rt, items);
}

// One output list on file channel 1 with one text item: the record's 75
// characters, the three fields free-format output would place for its doubles.
void write_table_record(Runtime& rt, const TableRecordText& text) {
    begin_output(rt, 1);
    put_text(rt, std::string_view(text.data(), text.size()));
    end_output(rt);
}

}  // namespace

void table_run(Runtime& rt, const TableRequest& request) {
    rt.report.status = request.report_status;
    if (request.target == TableRequest::Target::standard_output) {
        // Standard output carries the table's bytes and nothing else.
        rt.report.stream = platform::StandardStream::error;
        rt.console_output = platform::StandardStream::error;
    }
    // A null answer leaves an item as it was, so both start at 0: a null point
    // count then ends like point count 0, a null mode code gives the unscaled table.
    std::int32_t point_count = 0;
    std::int32_t mode_code = 0;
    answer(rt, first_prompt, request.points, point_count);
    answer(rt, second_prompt, request.mode, mode_code);

    switch (request.target) {
        case TableRequest::Target::legacy_file: open_file_channel(rt, 1, output_file); break;
        case TableRequest::Target::named_file: open_file_channel(rt, 1, request.file, NameRules::as_given); break;
        case TableRequest::Target::standard_output: open_standard_output_channel(rt, 1); break;
    }
    Progress progress(rt);  // erased however the run ends, before any report
    TableRecords records(point_count, mode_code == 1);
    write_table_record(rt, format_table_record(records.first()));
    records.begin_steps();
    std::uint64_t written = 1;
    const std::uint64_t total = static_cast<std::uint64_t>(point_count) + 1;
    const unsigned threads =
        pipeline_threads(point_count, rt.environment("TALPO_THREADS"), rt.platform().processor_count());
    make_steps(records, threads, [&](const char* lines, std::int32_t count) {
        write_lines(rt, 1, lines, static_cast<std::size_t>(count), table_line_length);
        const std::uint64_t before = written;
        written += static_cast<std::uint64_t>(count);
        if (written / Progress::stride != before / Progress::stride) progress(written, total);
    });
}

}  // namespace talpo
