#include "check/check_table.h"

#include <array>
#include <cstring>
#include <optional>

#include "check/candidate_counts.h"
#include "check/record_stream.h"
#include "check/verdict_text.h"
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

Reading read_records(RecordStream& in) {
    Reading f;
    CountGroup firsts[2] = {CountGroup(0, 0, false), CountGroup(0, 0, true)};
    for (std::int64_t record = 1;; ++record) {
        const std::string_view r = in.next();
        if (in.error() != SysError::none) {
            f.no_table = cannot_be_read(in.error());
            return f;
        }
        if (r.empty()) break;
        if (std::string why = record_shape_problem(r, record); !why.empty()) {
            f.no_table = "no table: " + why + "; a record is 75 characters and CR LF";
            return f;
        }
        f.records = record;
        if (r.size() < table_record_bytes) f.cut = r.size();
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
        return decide(name, read_records(in));
    }
    const platform::LookUpResult look = p.look_up(name);
    if (!look.found) return no_table_verdict(name, cannot_be_read(look.error));
    if (look.directory) return no_table_verdict(name, "is a directory, not a table");
    const platform::OpenResult o = p.open(name, platform::OpenMode::read_only);
    if (o.handle == platform::no_handle) return no_table_verdict(name, cannot_be_read(o.error));
    Reading f;
    {
        RecordStream in(p, o.handle);
        f = read_records(in);
    }
    p.close(o.handle);
    return decide(name, f);
}

}  // namespace talpo
