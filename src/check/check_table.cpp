#include "check/check_table.h"

#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "check/candidate_counts.h"
#include "check/record_stream.h"
#include "check/verdict_text.h"
#include "conditions/conditions.h"
#include "numbers/table_pipeline.h"
#include "platform/platform.h"

namespace talpo {

namespace {

using platform::Handle;
using platform::Platform;
using platform::SysError;

std::string cannot_be_read(SysError e) { return "cannot be read: " + std::string(platform::sys_error_own_text(e)); }

// What the file holds, as its one reading tells.
struct Reading {
    std::optional<std::string> no_table;    // why the file is none
    std::int64_t records = 0;               // whole records and a cut last one
    std::size_t cut = 0;                    // bytes of that cut last record
    bool mode_matches[2] = {false, false};  // record 1 is that of the unscaled, the scaled table
    std::optional<Mismatch> first_mismatch[2];
    bool hint_scaled = false;               // the third column of record 1 is the scaled table's
    std::pair<std::int32_t, std::int32_t> stepped{1, 0};  // the counts that the first step allows
    Candidates candidates;
    // Record 2 as found. The table that the record count names, when the
    // first step does not allow it, matches record 1 (the same for every
    // count) and differs in the first column of record 2 (else the step
    // would allow it): record 2 is all that is needed to compare it at the end.
    std::array<char, table_record_bytes> second{};
    std::size_t second_size = 0;
};

// What the next record is: one to compare, the end of the file, or the end
// of the reading, the file being no table.
enum class Next : unsigned char { record, end, no_table };

Next take(RecordStream& in, Reading& f, std::int64_t record, std::string_view& r) {
    r = in.next();
    if (in.error() != SysError::none) {
        f.no_table = cannot_be_read(in.error());
        return Next::no_table;
    }
    if (r.empty()) return Next::end;
    if (std::string why = record_shape_problem(r, record); !why.empty()) {
        f.no_table = "no table: " + why + "; a record is 75 characters and CR LF";
        return Next::no_table;
    }
    f.records = record;
    if (r.size() < table_record_bytes) f.cut = r.size();
    return Next::record;
}

// Thrown by the sink below: the file has ended, differs, or is no table.
struct ReadingStops {};

// With one count left, the records from record + 1 on: its table is made on
// the threads a table run of that count takes, a block of lines at a time,
// and the file compared with each block as one run of bytes. Only where the
// run differs are its records taken one by one, for the verdict's words.
// Returns the last record taken.
std::int64_t compare_blocks(Platform& p, RecordStream& in, Reading& f, std::int64_t record) {
    CountGroup& g = f.candidates.matching.front();
    const unsigned threads =
        pipeline_threads(g.highest, platform::environment_value(p, "TALPO_THREADS"), p.processor_count());
    try {
        make_steps(g.records, threads, [&](const char* lines, std::int32_t count) {
            const auto n = static_cast<std::size_t>(count);
            for (std::size_t i = 0; i < n;) {
                const std::string_view run = in.peek_whole(n - i);
                if (!run.empty() && std::memcmp(run.data(), lines + i * table_line_length, run.size()) == 0) {
                    // Equal to the table's lines, so shaped as records.
                    const std::size_t k = run.size() / table_record_bytes;
                    in.skip(k);
                    i += k;
                    record += static_cast<std::int64_t>(k);
                    f.records = record;
                    continue;
                }
                std::string_view r;
                if (take(in, f, record + 1, r) != Next::record) throw ReadingStops{};
                ++record;
                TableRecordText expected;
                std::memcpy(expected.data(), lines + i * table_line_length, expected.size());
                if (!f.candidates.compare_made(record, r, expected) || f.cut > 0) throw ReadingStops{};
                ++i;
            }
        });
    } catch (const ReadingStops&) {
    } catch (const EarlyEnd&) {
        // A table whose run would end in a report has no more records; the
        // lines before it have been compared.
        g.ended = true;
    }
    return record;
}

// With no table left to match, the records from record + 1 on are only
// tested for their shape, a run at a time; a run that fails it is left to
// be taken record by record, for the verdict's words. Returns the last
// record taken.
std::int64_t test_shapes(RecordStream& in, Reading& f, std::int64_t record) {
    for (;;) {
        const std::string_view run = in.peek_whole(std::numeric_limits<std::size_t>::max() / table_record_bytes);
        if (run.empty() || !records_shaped(run)) return record;
        const std::size_t k = run.size() / table_record_bytes;
        in.skip(k);
        record += static_cast<std::int64_t>(k);
        f.records = record;
    }
}

Reading read_records(Platform& p, RecordStream& in) {
    Reading f;
    CountGroup firsts[2] = {CountGroup(0, 0, false), CountGroup(0, 0, true)};
    for (std::int64_t record = 1;; ++record) {
        std::string_view r;
        const Next next = take(in, f, record, r);
        if (next == Next::no_table) return f;
        if (next == Next::end) break;
        if (record == 1) {
            if (f.cut) {
                f.no_table = "no table: no whole record, " + std::to_string(f.cut) + (f.cut == 1 ? " byte" : " bytes") +
                             " without a line end";
                return f;
            }
            for (int scaled = 0; scaled < 2; ++scaled) {
                const TableRecordText* t = firsts[scaled].next();
                if (const std::size_t column = first_difference(*t, r))
                    f.first_mismatch[scaled] = mismatch_at(1, column, t, r);
                else
                    f.mode_matches[scaled] = true;
                if (std::memcmp(t->data() + 2 * double_field_width, r.data() + 2 * double_field_width,
                                double_field_width) == 0)
                    f.hint_scaled = scaled == 1;
            }
            continue;
        }
        if (record == 2) {
            std::memcpy(f.second.data(), r.data(), r.size());
            f.second_size = r.size();
            if (r.size() >= double_field_width) {
                f.stepped = step_candidates(r.substr(0, double_field_width));
                for (int scaled = 0; scaled < 2; ++scaled) {
                    if (!f.mode_matches[scaled] || f.stepped.first > f.stepped.second) continue;
                    f.candidates.matching.emplace_back(f.stepped.first, f.stepped.second, scaled == 1);
                    f.candidates.matching.back().next();
                }
            }
        }
        f.candidates.compare_all(record, r);
        // A group of several counts stays here, record by record, until it
        // has divided down to one count.
        if (f.cut == 0 && f.candidates.one_count() && !f.candidates.matching.front().ended) {
            record = compare_blocks(p, in, f, record);
            if (f.no_table) return f;
        }
        if (f.cut == 0 && f.candidates.matching.empty()) record = test_shapes(in, f, record);
    }
    if (f.records == 0) f.no_table = "no table: the file is empty";
    return f;
}

CheckVerdict decide(std::string_view name, const Reading& f) {
    if (f.no_table) return no_table_verdict(name, *f.no_table);
    const std::int64_t whole = f.records - (f.cut > 0 ? 1 : 0);
    if (!f.mode_matches[0] && !f.mode_matches[1]) {
        // The first record is the same for every point count.
        return first_record_verdict(name, f.hint_scaled, *f.first_mismatch[f.hint_scaled], whole);
    }
    const bool scaled = f.mode_matches[1];
    if (f.records == 1) return whole_verdict(name, 0, scaled);

    // The point count that the record count names, were the file a whole table.
    const std::int64_t counted = f.records - 1;
    const std::vector<CountGroup>& matching = f.candidates.matching;
    // The counts below the record count have left the groups on the way.
    if (f.cut == 0 && !matching.empty() && matching.front().lowest == counted)
        return whole_verdict(name, counted, scaled);
    if (!matching.empty()) return prefix_verdict(name, matching.front(), whole, f.cut);

    // No table matches. The one that matched longest is named; when the one
    // of the record count ties with one of the step, the record count's.
    const CountGroup* best = nullptr;
    for (const CountGroup& g : f.candidates.last_to_differ)
        if (best == nullptr || g.holds(counted)) best = &g;
    const bool stepped = f.stepped.first <= counted && counted <= f.stepped.second;
    if (!stepped && counted <= most_table_points && (best == nullptr || best->mismatch->record <= 2)) {
        CountGroup by_count(static_cast<std::int32_t>(counted), static_cast<std::int32_t>(counted), scaled);
        by_count.next();
        if (!compare(by_count, 2, std::string_view(f.second.data(), f.second_size)))
            return differs_verdict(name, by_count, counted, whole);
    }
    if (best == nullptr) return no_grid_point_verdict(name, scaled, whole);
    return differs_verdict(name, *best, counted, whole);
}

}  // namespace

CheckVerdict check_table(Platform& p, std::string_view name) {
    if (name == "-") {
        const Handle h = p.standard_handle(platform::StandardStream::input);
        if (h == platform::no_handle) return no_table_verdict(name, cannot_be_read(SysError::invalid_handle));
        p.set_binary(h);
        RecordStream in(p, h);
        return decide(name, read_records(p, in));
    }
    const platform::LookUpResult look = p.look_up(name);
    if (!look.found) return no_table_verdict(name, cannot_be_read(look.error));
    if (look.directory) return no_table_verdict(name, "is a directory, not a table");
    const platform::OpenResult o = p.open(name, platform::OpenMode::read_only);
    if (o.handle == platform::no_handle) return no_table_verdict(name, cannot_be_read(o.error));
    Reading f;
    {
        RecordStream in(p, o.handle);
        f = read_records(p, in);
    }
    p.close(o.handle);
    return decide(name, f);
}

}  // namespace talpo
