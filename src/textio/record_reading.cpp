#include "textio/record_reading.h"

#include <algorithm>
#include <cstring>

#include "textio/channels.h"
#include "conditions/conditions.h"

namespace talpo {

namespace {

constexpr char end_of_input_byte = 26;

[[noreturn]] void meet_end_of_input(Connection& c, FileStream* s) {
    c.end_of_input = true;
    if (s) s->status = StreamStatus::end_of_file;
    raise_condition(IO_09, "end of file");
}

void check_read(FileStream& s, const platform::IoResult& r) {
    if (r.interrupted) raise_condition(KO_05);
    if (r.error != platform::SysError::none) {
        s.status = StreamStatus::system_error;
        s.error = r.error;
        check_stream_status(s);
    }
}

// An interactive console hands over one line per read, ending in CR LF.
std::size_t read_unbuffered(Runtime& rt, Connection& c, FileStream& s) {
    char* record = c.record.data();
    const auto size = static_cast<std::size_t>(c.record_length);
    for (;;) {
        platform::IoResult r = rt.platform().read(s.handle, record, size);
        check_read(s, r);
        std::size_t n = r.count;
        if (n == 0) meet_end_of_input(c, &s);
        std::size_t start = 0;
        // The LF of a CR LF that the previous read cut after its CR.
        if (s.split_line_end && record[0] == '\n') start = 1;
        s.split_line_end = false;
        if (start == n) continue;
        std::size_t end = n;
        for (std::size_t i = start; i < n; ++i) {
            if (record[i] == end_of_input_byte) meet_end_of_input(c, &s);
            if (record[i] != '\r') continue;
            if (i + 1 == n) {
                s.split_line_end = true;
                s.status = StreamStatus::record_truncated;
                end = i;
                break;
            }
            if (record[i + 1] == '\n') {
                end = i;
                break;
            }
        }
        if (end == n) s.status = StreamStatus::record_truncated;
        if (start > 0) std::memmove(record, record + start, end - start);
        return end - start;
    }
}

// The next byte of a buffered stream without taking it; -1 at the end of the data.
int peek(Runtime& rt, FileStream& s) {
    if (s.next == s.held) {
        platform::IoResult r = rt.platform().read(s.handle, s.buffer.data(), s.buffer.size());
        check_read(s, r);
        s.buffer_start += s.held;
        s.held = r.count;
        s.next = 0;
        if (r.count == 0) return -1;
    }
    return static_cast<unsigned char>(s.buffer[s.next]);
}

// A file or a pipe: lines end in LF, a CR before it dropped.
std::size_t read_buffered(Runtime& rt, Connection& c, FileStream& s) {
    const auto size = static_cast<std::size_t>(c.record_length);
    std::size_t count = 0;
    bool any = false;
    for (;;) {
        int b = peek(rt, s);
        if (b < 0) {
            if (!any) meet_end_of_input(c, &s);
            break;
        }
        if (b == end_of_input_byte) {
            // Left unread inside a record, so that the next read meets it.
            if (!any) meet_end_of_input(c, &s);
            break;
        }
        ++s.next;
        if (b == '\n') break;
        if (b == '\r' && peek(rt, s) == '\n') {
            ++s.next;
            break;
        }
        any = true;
        if (count < size)
            c.record[count++] = static_cast<char>(b);
        else
            s.status = StreamStatus::record_truncated;
    }
    return count;
}

}  // namespace

std::string_view read_record(Runtime& rt) {
    Connection& c = *rt.current;
    if (c.end_of_input) raise_condition(IO_16);
    std::size_t length;
    if (c.scratch) {
        if (c.scratch_end_reached) meet_end_of_input(c, nullptr);
        std::memcpy(c.record.data(), c.scratch->text.data(), c.scratch->text.size());
        c.scratch_end_reached = true;
        length = c.scratch->text.size();
    } else {
        if (!c.stream) raise_condition(IO_09, "bad operation");
        FileStream& s = *c.stream;
        s.status = StreamStatus::ok;
        if (s.held > 0 && s.dirty) {
            // Bytes waiting to be written: this stream cannot be read where it stands.
            s.status = StreamStatus::bad_operation;
            check_stream_status(s);
        }
        length = s.buffered ? read_buffered(rt, c, s) : read_unbuffered(rt, c, s);
    }
    c.length_read = static_cast<std::int32_t>(length);
    c.dirty_columns = std::max(c.dirty_columns, c.length_read);
    c.position = 0;
    return {c.record.data(), length};
}

}  // namespace talpo
