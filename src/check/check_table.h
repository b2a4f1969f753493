// Whether a file is a table this program writes: the whole table of some
// point count and mode, a whole-record prefix of one (as a run that ended
// early leaves), or where it first differs from one.
//
// The file is read once, front to back, in blocks, through the platform,
// while the expected records are made beside it: one by one while several
// point counts still match, then, with one count left, by the pipeline on
// the threads a run of that count takes (TALPO_THREADS), each block of lines
// compared with the file's bytes at once. Memory stays flat however long the
// table, and a pipe or FIFO is told as a file with the same bytes is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talpo {

namespace platform {
class Platform;
}

struct CheckVerdict {
    enum class Kind : unsigned char {
        whole,     // exactly a table: exit status 0
        prefix,    // a prefix of a table, or cut inside a record: 1
        differs,   // differs from the nearest table: 1
        no_table,  // empty, unreadable, records not 75 characters and CR LF: 2
    };
    Kind kind = Kind::no_table;
    std::string line;  // one line without its line end, beginning with the file's name, escaped

    // The parts of the line, for scripts; -1 or empty where a part does not apply.
    std::string file;                            // the name as given
    std::int64_t points = -1, points_high = -1;  // the count; of several alike, the lowest and highest
    int mode = -1;                               // 1 scaled, 0 unscaled
    std::int64_t records = -1;                   // whole records in the file
    std::int64_t of = -1;                        // records of the table named
    std::int64_t record = -1;                    // where it differs, or the record cut
    std::int64_t column = -1;                    // where it differs; of the record cut, its last
    bool has_fields = false;                     // expected and found hold the fields that differ
    std::string expected, found;
    std::string reason;  // no table: why; differs with no field to show: how

    int exit_status() const;
    // The verdict as one JSON object, without a line end.
    std::string json() const;
};

// name "-" is standard input.
CheckVerdict check_table(platform::Platform& p, std::string_view name);

}  // namespace talpo
