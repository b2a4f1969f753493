// The verdicts' words: the line for people, with every part of it kept for
// the JSON form, and the escaping that keeps names and fields on one line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "check/candidate_counts.h"
#include "check/check_table.h"

namespace talpo {

// Bytes other than printable ASCII, and the backslash, as \xNN: no control
// byte reaches a terminal, and a line end in a name makes no second line.
std::string escaped(std::string_view s);

// s as a JSON string: valid UTF-8 as it is, control bytes as \u00XX, and a
// byte that is not part of valid UTF-8 as the character of its own number.
std::string json_string(std::string_view s);

CheckVerdict no_table_verdict(std::string_view name, std::string reason);

CheckVerdict whole_verdict(std::string_view name, std::int64_t points, bool scaled);

// A prefix of the tables of g: whole records and cut bytes of the next.
CheckVerdict prefix_verdict(std::string_view name, const CountGroup& g, std::int64_t whole, std::size_t cut);

// The file differs from the tables of g where g's mismatch says; counted
// is the count the file's records name, preferred within g.
CheckVerdict differs_verdict(std::string_view name, const CountGroup& g, std::int64_t counted, std::int64_t whole);

// Record 1, the same for every count, differs; hint_scaled names the mode.
CheckVerdict first_record_verdict(std::string_view name, bool hint_scaled, const Mismatch& m, std::int64_t whole);

// Record 2's first field is the grid point of no count.
CheckVerdict no_grid_point_verdict(std::string_view name, bool scaled, std::int64_t whole);

}  // namespace talpo
