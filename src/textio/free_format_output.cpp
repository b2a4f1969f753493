/*
 * Builds output records in the buffer of the runtime's current connection. A begin_output call
 * must come first, since the put functions use that connection unchecked; they copy characters in
 * at its position and write the record out when room runs short, and end_output writes what
 * remains.
 */
#include "textio/free_format_output.h"

#include <algorithm>
#include <cstring>

#include "textio/channels.h"
#include "conditions/conditions.h"
#include "convert/format_double.h"

namespace talpo {

void begin_output(Runtime& rt) { begin_transfer(rt, Direction::write); }

void begin_output(Runtime& rt, std::int32_t channel) { begin_transfer(rt, channel, Direction::write); }

void begin_output(Runtime& rt, ScratchRecord& scratch) { begin_scratch_transfer(rt, scratch, Direction::write); }

void put_text(Runtime& rt, std::string_view text) {
    // A character that finds the record full starts a fresh one; the
    // characters go in as runs that fit.
    while (!text.empty()) {
        Connection* c = rt.current;
        // A record filled exactly stays unwritten until more text arrives.
        if (c->position == c->record_length) write_record(rt);
        const auto room = static_cast<std::size_t>(c->record_length - c->position);
        const std::size_t n = std::min(room, text.size());
        std::memcpy(c->record.data() + c->position, text.data(), n);
        c->position += static_cast<std::int32_t>(n);
        text.remove_prefix(n);
    }
}

void put_double(Runtime& rt, double v) {
    const DoubleField field = format_double(v);
    Connection* c = rt.current;
    // A field is never split: at length 80, three fields reach column 75 and the fourth starts a
    // new record.
    if (c->position + double_field_width > c->record_length) write_record(rt);
    std::memcpy(c->record.data() + c->position, field.data(), field.size());
    c->position += double_field_width;
}

void end_output(Runtime& rt) {
    write_record(rt);
    end_transfer(rt);
    if (rt.platform().interrupt_pending()) raise_condition(KO_05);
}

}  // namespace talpo
