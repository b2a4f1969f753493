// The point counts whose tables a file may be: the first grid point names
// them, and each record read leaves those that still match it.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "numbers/table_records.h"

namespace talpo {

inline constexpr std::int32_t most_table_points = std::numeric_limits<std::int32_t>::max();

// Where a table stopped matching the file.
struct Mismatch {
    std::int64_t record = 0;
    std::size_t column = 0;  // 1 to 75; 0 when the table had ended before this record
    std::string expected_field, found_field;
    bool found_cut = false;  // the file ends inside the field found
};

// The tables of a run of point counts whose records have been alike so far,
// made once, by the highest count's records. Mostly a single count; above
// about 10^8 points neighbouring counts share their first grid points.
struct CountGroup {
    CountGroup(std::int32_t low, std::int32_t high, bool is_scaled)
        : lowest(low), highest(high), scaled(is_scaled), records(high, is_scaled) {}

    std::int32_t lowest, highest;
    bool scaled;
    TableRecords records;
    std::int64_t made = 0;  // records made
    bool ended = false;
    TableRecordText text{};
    std::optional<Mismatch> mismatch;

    bool holds(std::int64_t points) const { return lowest <= points && points <= highest; }

    // The text of the next record; null after the highest count's last.
    const TableRecordText* next();

    // The counts from lowest to last, as a group of their own that leaves this one.
    CountGroup split_off(std::int32_t last);
};

// The first column where found (77 bytes, or the start of a record cut by
// the end of the file) differs from expected; 0 when it does not.
std::size_t first_difference(const TableRecordText& expected, std::string_view found);

// The mismatch at column of record, with the field that holds the column as
// expected and as found; expected may be null only for column 0.
Mismatch mismatch_at(std::int64_t record, std::size_t column, const TableRecordText* expected, std::string_view found);

// Compares the next record of g with found; false once g no longer matches.
bool compare(CountGroup& g, std::int64_t record, std::string_view found);

// The point counts whose first grid point has the text of field, as the
// lowest and highest; none (lowest above highest) when no count has it.
std::pair<std::int32_t, std::int32_t> step_candidates(std::string_view field);

// The groups still matching the file and those that matched it longest of
// the others, as the records are read from record 2 on.
struct Candidates {
    std::vector<CountGroup> matching;
    std::vector<CountGroup> last_to_differ;

    // Compares record (2 or later) with every matching group.
    void compare_all(std::int64_t record, std::string_view found);

    // Whether one count alone still matches: its records can then be made
    // apart from the group, a block at a time, and compared here as made.
    bool one_count() const { return matching.size() == 1 && matching.front().lowest == matching.front().highest; }
    // With one_count(): compares record with expected, that count's record
    // made elsewhere; false, and the count set aside, when they differ.
    bool compare_made(std::int64_t record, std::string_view found, const TableRecordText& expected);

private:
    void set_aside(CountGroup&& g);
    void divide(std::size_t at, std::int64_t record);
};

}  // namespace talpo
