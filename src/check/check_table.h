// Whether a file is a table this program writes: the whole table of some
// point count and mode, a whole-record prefix of one (as a run that ended
// early leaves), or where it first differs from one.
//
// The file is read once, in blocks, through the platform, while the expected
// records are made beside it by TableRecords: memory stays flat however long
// the table. The point count comes from the step between the first two grid
// points; when that does not explain the file, the table that the record
// count names is compared too (a second reading, as far as that table matches).
#pragma once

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
    std::string line;  // one line without its line end, beginning with the file's name

    int exit_status() const;
    // The verdict as one JSON object, without a line end.
    std::string json() const;
};

CheckVerdict check_table(platform::Platform& p, std::string_view name);

}  // namespace talpo
