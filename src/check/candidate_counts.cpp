#include "check/candidate_counts.h"

#include <algorithm>
#include <cstring>

#include "check/record_stream.h"
#include "conditions/conditions.h"
#include "convert/scan_fields.h"

namespace talpo {

const TableRecordText* CountGroup::next() {
    if (ended) return nullptr;
    try {
        if (made == 0) {
            text = format_table_record(records.first());
        } else {
            if (made == 1) {
                if (highest <= 0) {
                    ended = true;
                    return nullptr;
                }
                records.begin_steps();
            }
            TableRecord r;
            if (!records.next(r)) {
                ended = true;
                return nullptr;
            }
            text = format_table_record(r);
        }
    } catch (const EarlyEnd&) {
        // A table whose run would end in a report has no more records.
        ended = true;
        return nullptr;
    }
    ++made;
    return &text;
}

CountGroup CountGroup::split_off(std::int32_t last) {
    CountGroup g = *this;
    g.highest = last;
    g.records = records.continued_as(last);
    lowest = last + 1;
    return g;
}

std::size_t first_difference(const TableRecordText& expected, std::string_view found) {
    const std::size_t n = std::min(found.size(), table_record_characters);
    if (std::memcmp(expected.data(), found.data(), n) == 0) return 0;
    std::size_t i = 0;
    while (expected[i] == found[i]) ++i;
    return i + 1;
}

Mismatch mismatch_at(std::int64_t record, std::size_t column, const TableRecordText* expected, std::string_view found) {
    Mismatch m;
    m.record = record;
    m.column = column;
    if (column == 0) return m;
    const std::size_t at = (column - 1) / double_field_width * double_field_width;
    m.expected_field.assign(expected->data() + at, double_field_width);
    const std::size_t have = std::min(found.size(), table_record_characters);
    m.found_field.assign(found.substr(at, std::min<std::size_t>(double_field_width, have - at)));
    m.found_cut = m.found_field.size() < double_field_width;
    return m;
}

bool compare(CountGroup& g, std::int64_t record, std::string_view found) {
    if (g.mismatch) return false;
    const TableRecordText* expected = g.next();
    if (expected == nullptr) {
        g.mismatch = mismatch_at(record, 0, nullptr, found);
        return false;
    }
    if (const std::size_t column = first_difference(*expected, found)) {
        g.mismatch = mismatch_at(record, column, expected, found);
        return false;
    }
    return true;
}

namespace {

RealScan field_value(std::string_view field) {
    const std::size_t start = field.find_first_not_of(' ');
    if (start == std::string_view::npos) return {RealScan::Status::syntax, 0.0};
    return scan_real_field(field.substr(start));
}

}  // namespace

// The grid point falls as the count grows, so the counts are one run.
std::pair<std::int32_t, std::int32_t> step_candidates(std::string_view field) {
    const RealScan found = field_value(field);
    if (found.status != RealScan::Status::ok) return {1, 0};
    const auto grid_point = [](std::int32_t points) {
        TableRecords records(points, false);
        records.begin_steps();
        TableRecord r;
        records.next(r);
        return r.grid_point;
    };
    // The first count whose grid point is at most the one found, and the first below it.
    const auto first_below = [&](auto below) {
        std::int64_t lo = 1, hi = std::int64_t{most_table_points} + 1;
        while (lo < hi) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            if (below(grid_point(static_cast<std::int32_t>(mid))))
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    };
    const std::int64_t first = first_below([&](double g) { return g <= found.value; });
    const std::int64_t past = first_below([&](double g) { return g < found.value; });
    if (first >= past) return {1, 0};
    return {static_cast<std::int32_t>(first), static_cast<std::int32_t>(past - 1)};
}

void Candidates::set_aside(CountGroup&& g) {
    if (!last_to_differ.empty() && last_to_differ.front().mismatch->record < g.mismatch->record) last_to_differ.clear();
    if (last_to_differ.empty() || last_to_differ.front().mismatch->record == g.mismatch->record)
        last_to_differ.push_back(std::move(g));
}

// Before the next record of a group of several counts: the counts whose
// tables have ended leave it, and so do those whose next grid point differs
// from the highest count's, as groups of their own.
void Candidates::divide(std::size_t at, std::int64_t record) {
    CountGroup& g = matching[at];
    if (g.lowest + std::int64_t{1} < record) {
        CountGroup ended = g.split_off(g.lowest);
        ended.mismatch = Mismatch{record, 0, {}, {}, false};
        set_aside(std::move(ended));
    }
    const double step = TableRecords::step_of(g.highest);
    if (g.records.same_next_grid_point(TableRecords::step_of(g.lowest), step)) return;
    // The counts that go on alike are the highest ones: the first of them.
    std::int32_t lo = g.lowest + 1, hi = g.highest;
    while (lo < hi) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        if (g.records.same_next_grid_point(TableRecords::step_of(mid), step))
            hi = mid;
        else
            lo = mid + 1;
    }
    // g may move as the vector grows: the part is made first.
    CountGroup part = g.split_off(lo - 1);
    matching.push_back(std::move(part));
}

void Candidates::compare_all(std::int64_t record, std::string_view found) {
    bool differed = false;
    // Groups divided off are appended, and compared in their turn.
    for (std::size_t i = 0; i < matching.size(); ++i) {
        if (matching[i].lowest < matching[i].highest) divide(i, record);
        differed |= !compare(matching[i], record, found);
    }
    if (!differed) return;
    auto differing =
        std::stable_partition(matching.begin(), matching.end(), [](const CountGroup& g) { return !g.mismatch; });
    for (auto g = differing; g != matching.end(); ++g) set_aside(std::move(*g));
    matching.erase(differing, matching.end());
}

bool Candidates::compare_made(std::int64_t record, std::string_view found, const TableRecordText& expected) {
    const std::size_t column = first_difference(expected, found);
    if (column == 0) return true;
    CountGroup& g = matching.front();
    g.mismatch = mismatch_at(record, column, &expected, found);
    set_aside(std::move(g));
    matching.clear();
    return false;
}

}  // namespace talpo
