#include "textio/free_format_output.h"

#include <bit>
#include <cstring>

#include "textio/channels.h"
#include "textio/conditions.h"
#include "textio/format_double.h"

namespace talpo {

void begin_output(Runtime& rt) { begin_transfer(rt, Direction::write); }

void begin_output(Runtime& rt, std::int32_t channel) { begin_transfer(rt, channel, Direction::write); }

void begin_output(Runtime& rt, ScratchRecord& scratch) { begin_scratch_transfer(rt, scratch, Direction::write); }

void put_text(Runtime& rt, std::string_view text) {
    for (char ch : text) {
        Connection* c = rt.current;
        if (c->position == c->record_length) write_record(rt);
        c->record[static_cast<std::size_t>(c->position++)] = ch;
    }
}

void put_double(Runtime& rt, double v) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    if (bits != rt.last_field_bits) {
        rt.last_field = format_double(v);
        rt.last_field_bits = bits;
    }
    const DoubleField& field = rt.last_field;
    Connection* c = rt.current;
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
