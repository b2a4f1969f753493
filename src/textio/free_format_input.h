// Free-format input: one read operation fills an item list from records of
// values separated by blanks, commas or record ends, with repeat counts
// ("3*7"), null values ("," or "3*") and "/" ending the list early.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "textio/runtime.h"

namespace talpo {

struct ReadItem {
    enum class Kind : std::uint8_t { integer, real };
    Kind kind;
    union {
        std::int32_t* integer_destination;
        double* real_destination;
    };

    static ReadItem integer(std::int32_t& destination) {
        ReadItem item{Kind::integer, {}};
        item.integer_destination = &destination;
        return item;
    }
    static ReadItem real(double& destination) {
        ReadItem item{Kind::real, {}};
        item.real_destination = &destination;
        return item;
    }
};

// One read operation: it starts on a fresh record and ends as soon as the
// list is exhausted (the rest of that record is ignored) or at a "/". Bad
// values are IO-07, IO-11, IO-37 or IO-38; end of input is IO-09; a pending
// console interrupt at the end is KO-05.
void read_free_format(Runtime& rt, std::span<const ReadItem> items);  // console
void read_free_format(Runtime& rt, ScratchRecord& scratch, std::span<const ReadItem> items);
// The same read with its one record given as text (an answer given on the
// command line): the record is the text, as far as a console record goes
// (1024 characters), and a further record is end of input, IO-09 "end of file".
void read_free_format(Runtime& rt, std::string_view record, std::span<const ReadItem> items);

}  // namespace talpo
