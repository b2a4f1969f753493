#include "textio/channels.h"

#include "textio/names.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <new>
#include <optional>

namespace talpo {

namespace {

using platform::SysError;

constexpr std::int32_t console_input = -2;
constexpr std::int32_t console_output = -3;
constexpr char line_end[2] = {'\r', '\n'};

// "-3", "17": the identifier in decimal, as environment variables name channels.
std::string decimal(std::int32_t n) {
    char digits[12];
    char* p = digits + sizeof digits;
    auto v = static_cast<std::int64_t>(n);
    std::int64_t m = v < 0 ? -v : v;
    do {
        *--p = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m != 0);
    if (v < 0) *--p = '-';
    return std::string(p, digits + sizeof digits);
}

void fail_system(FileStream& s, SysError e) {
    s.status = StreamStatus::system_error;
    s.error = e;
}

// The first n bytes of the buffer have reached the file: the records that
// end among them are whole in the file, and the rest moves to the front.
void consumed(FileStream& s, std::size_t n) {
    std::size_t k = 0;
    while (k < s.record_end_count && s.record_ends[k] <= n) ++k;
    if (k > 0) s.whole_end = s.buffer_start + s.record_ends[k - 1];
    for (std::size_t i = k; i < s.record_end_count; ++i)
        s.record_ends[i - k] = static_cast<std::uint16_t>(s.record_ends[i] - n);
    s.record_end_count -= k;
    if (n < s.held) std::memmove(s.buffer.data(), s.buffer.data() + n, s.held - n);
    s.held -= n;
    s.buffer_start += n;
    s.dirty = s.held > 0;
}

// The status of a write that moved count bytes of n: a failed call, or one
// that wrote short.
bool written(FileStream& s, const platform::IoResult& r, std::size_t n) {
    if (r.error != SysError::none) {
        fail_system(s, r.error);
        return false;
    }
    if (r.count < n) {
        s.status = StreamStatus::disk_full;
        return false;
    }
    return true;
}

// Writes the whole buffer out. What did not go out stays, so that the
// closing can still try it.
bool write_out(platform::Platform& p, FileStream& s) {
    if (s.held == 0 || !s.dirty) return true;
    const std::size_t n = s.held;
    const platform::IoResult r = p.write(s.handle, s.buffer.data(), n);
    consumed(s, r.count);
    return written(s, r, n);
}

// Part of one record, straight to the file.
bool write_direct(platform::Platform& p, FileStream& s, const char* data, std::size_t n) {
    const platform::IoResult r = p.write(s.handle, data, n);
    s.buffer_start += r.count;
    return written(s, r, n);
}

// Appends one record's bytes to the buffer; a full buffer goes out whole, and
// a remainder larger than the buffer goes straight to the file in whole
// buffers. After a failed write-out the record's bytes are dropped: the
// record fails.
bool append(platform::Platform& p, FileStream& s, const char* data, std::size_t n) {
    if (s.held > 0 && !s.dirty) {
        // Read-ahead data: this stream cannot be written where it stands.
        s.status = StreamStatus::bad_operation;
        return false;
    }
    const std::size_t capacity = s.buffer.size();
    while (n > 0) {
        std::size_t room = capacity - s.held;
        std::size_t part = std::min(n, room);
        std::memcpy(s.buffer.data() + s.held, data, part);
        s.held += part;
        s.dirty = s.held > 0;
        data += part;
        n -= part;
        if (n == 0) {
            s.record_ends[s.record_end_count++] = static_cast<std::uint16_t>(s.held);
            return true;
        }
        if (!write_out(p, s)) {
            // The buffer keeps only whole records for the closing to write out.
            s.held -= std::min(part, s.held);
            s.dirty = s.held > 0;
            return false;
        }
        if (n > capacity) {
            std::size_t whole = n / capacity * capacity;
            if (!write_direct(p, s, data, whole)) return false;
            data += whole;
            n -= whole;
        }
    }
    // The record ended with a write straight to the file.
    s.whole_end = s.buffer_start;
    return true;
}

// Leaves a file that can be cut ending after its last whole record. A cut
// that fails is not reported: the failure that made it needed already is.
void cut_to_whole_records(platform::Platform& p, FileStream& s) {
    if (!s.cuttable || (s.buffer_start == s.whole_end && !s.cut_pending)) return;
    if (p.truncate(s.handle, s.whole_end) == SysError::none) {
        s.buffer_start = s.whole_end;
        s.cut_pending = false;
    }
}

Attributes file_attributes(Action action) {
    Attributes a;
    a.action = action;
    a.recl = default_record_length;
    a.blocksize = default_block_size;
    return a;
}

[[noreturn]] void raise_io09(std::string_view text) { raise_condition(IO_09, text); }

// Connecting by name, from the look-up of the environment on: name is the
// trimmed name given, or the identifier of a channel ("-3", "7").
Connection& connect_by_name(Runtime& rt, std::int32_t channel, std::string name) {
    platform::Platform& p = rt.platform();
    if (std::optional<std::string_view> v = rt.environment(name)) name = std::string(*v);

    bool exists = p.exists(name);
    // A name holding a wildcard is never found, whatever the system would find.
    platform::LookUpResult found;
    if (has_wildcard(name))
        found.error = SysError::not_found;
    else
        found = p.look_up(name);
    Action action = Action::readwrite;
    bool device = false;
    if (!found.found) {
        if (exists)
            raise_io09(platform::sys_error_text(found.error != SysError::none ? found.error : SysError::unknown));
    } else {
        exists = true;
        device = found.device;
        if (!device && found.read_only) action = Action::read;
    }

    if (!same_letters(name, "con")) {
        std::array<char, 259> full;
        platform::FullPathResult r = p.full_path(name, full);
        if (r.error == SysError::none)
            name.assign(full.data(), r.length);
        else if (exists)
            raise_io09(platform::sys_error_text(r.error));
    } else {
        name = "con";
    }

    rt.connections.emplace_front();
    Connection& c = rt.connections.front();
    c.channel = channel;
    c.name = std::move(name);
    c.attributes = file_attributes(action);
    c.record_length = c.attributes.recl;
    c.record_number = 1;

    platform::OpenResult o;
    if (action == Action::readwrite) {
        o = p.open(c.name, platform::OpenMode::read_write_existing);
        if (o.error != SysError::none) o = p.open(c.name, platform::OpenMode::read_write_always);
    } else {
        o = p.open(c.name, platform::OpenMode::read_only);
    }
    if (o.error != SysError::none) raise_io09(platform::sys_error_text(o.error));

    c.own_stream = std::make_unique<FileStream>();
    FileStream& s = *c.own_stream;
    c.stream = &s;
    s.handle = o.handle;
    s.can_read = true;
    s.can_write = action == Action::readwrite;
    const platform::DeviceKind kind = device ? platform::DeviceKind::character : p.device_kind(o.handle);
    if (kind == platform::DeviceKind::character) return c;
    // The block size, or 128 bytes when that much memory cannot be had.
    std::size_t size = 0;
    for (const std::size_t want : {static_cast<std::size_t>(c.attributes.blocksize), standard_buffer_size}) {
        s.storage.reset(new (std::nothrow) char[want]);
        // Each record ends in its CR LF, so at most want / 2 end in the buffer.
        s.record_end_storage.reset(s.storage ? new (std::nothrow) std::uint16_t[want / 2 + 1] : nullptr);
        if (s.record_end_storage) {
            size = want;
            break;
        }
    }
    if (size == 0) {
        s.status = StreamStatus::out_of_memory;
        raise_io09(s.status_text());
    }
    s.buffer = std::span<char>(s.storage.get(), size);
    s.record_ends = std::span<std::uint16_t>(s.record_end_storage.get(), size / 2 + 1);
    s.buffered = true;
    // A pipe or a device is written through, never cut; an ordinary file,
    // connected for sequential access, is cut after its first new record.
    s.truncation_mark = s.cuttable = kind == platform::DeviceKind::file;
    return c;
}

Connection& connect_console_side(Runtime& rt, std::int32_t side) {
    std::string id = decimal(side);
    if (rt.environment(id)) return connect_by_name(rt, side, std::move(id));
    rt.connections.emplace_front();
    Connection& c = rt.connections.front();
    c.channel = side;
    c.name = "con";
    Attributes& a = c.attributes;
    a.action = side == console_input ? Action::read : Action::write;
    a.recl = default_record_length;
    c.record_length = default_record_length;
    c.stream = &rt.standard_stream(side == console_input ? platform::StandardStream::input
                                                         : platform::StandardStream::output);
    return c;
}

void check_channel_number(std::int32_t channel) {
    if (channel < 0) raise_condition(IO_26);
    if (channel >= 1000) raise_condition(IO_24);
}

// Writes out and closes one connection; the status text of its failure, if
// any, to be reported as IO-09. Neither allocates nor frees: the end of a run
// after a fault closes the channels this way too.
std::optional<std::string_view> close_connection(Runtime& rt, Connection& c) {
    c.closed = true;
    platform::Platform& p = rt.platform();
    if (!c.stream) return std::nullopt;
    FileStream& s = *c.stream;
    s.status = StreamStatus::ok;
    const bool out = !s.can_write || write_out(p, s);
    cut_to_whole_records(p, s);
    // The handle of a stream that could not be written out is left to the
    // operating system.
    if (!out) return s.status_text();
    if (!c.own_stream) return std::nullopt;  // a standard handle stays open
    if (s.handle != platform::no_handle) {
        SysError e = p.close(s.handle);
        s.handle = platform::no_handle;
        if (e != SysError::none) {
            fail_system(s, e);
            return s.status_text();
        }
    }
    return std::nullopt;
}

Connection& prepare(Runtime& rt, Connection& c, Direction d) {
    if ((d == Direction::write && c.attributes.action == Action::read) ||
        (d == Direction::read && c.attributes.action == Action::write))
        raise_condition(IO_30);
    if (!c.record_storage) {
        // Room for the line end behind a full record.
        auto size = static_cast<std::size_t>(c.record_length) + 2;
        c.record_storage = std::make_unique<char[]>(size);
        std::memset(c.record_storage.get(), ' ', size);
        c.record = std::span<char>(c.record_storage.get(), static_cast<std::size_t>(c.record_length));
    }
    if (d == Direction::write) blank_record(c);
    c.position = 0;
    rt.current = &c;
    rt.direction = d;
    return c;
}

}  // namespace

void start_io(Runtime& rt) {
    if (rt.io_started) return;
    rt.io_started = true;
    platform::Platform& p = rt.platform();
    for (auto s : {platform::StandardStream::input, platform::StandardStream::output,
                   platform::StandardStream::error}) {
        FileStream& f = rt.standard_stream(s);
        f.handle = p.standard_handle(s);
        if (f.handle != platform::no_handle) p.set_binary(f.handle);
        const platform::DeviceKind kind = p.device_kind(f.handle);
        f.buffered = kind == platform::DeviceKind::file || kind == platform::DeviceKind::other;
    }
}

void open_file_channel(Runtime& rt, std::int32_t channel, std::string_view name) {
    check_channel_number(channel);
    start_io(rt);
    if (Connection* old = rt.find(channel)) {
        // Connecting a connected channel anew closes the old connection first.
        if (rt.current == old) rt.current = nullptr;
        if (std::optional<std::string_view> failure = close_connection(rt, *old)) raise_io09(*failure);
    }
    std::size_t first = name.find_first_not_of(' ');
    name = first == std::string_view::npos ? std::string_view{} : name.substr(first, name.find_last_not_of(' ') - first + 1);
    connect_by_name(rt, channel, std::string(name));
}

Connection& begin_transfer(Runtime& rt, Direction d) {
    start_io(rt);
    std::int32_t side = d == Direction::read ? console_input : console_output;
    Connection* c = rt.find(side);
    return prepare(rt, c ? *c : connect_console_side(rt, side), d);
}

Connection& begin_transfer(Runtime& rt, std::int32_t channel, Direction d) {
    check_channel_number(channel);
    start_io(rt);
    if (Connection* c = rt.find(channel)) return prepare(rt, *c, d);
    std::string id = decimal(channel);
    if (rt.environment(id)) return prepare(rt, connect_by_name(rt, channel, std::move(id)), d);
    if ((channel == 5 && d == Direction::read) || (channel == 6 && d == Direction::write))
        return begin_transfer(rt, d);
    std::string name = "CHANNEL.000";
    for (std::size_t i = 0, v = static_cast<std::size_t>(channel); i < 3; ++i, v /= 10)
        name[name.size() - 1 - i] = static_cast<char>('0' + v % 10);
    return prepare(rt, connect_by_name(rt, channel, std::move(name)), d);
}

Connection& begin_scratch_transfer(Runtime& rt, ScratchRecord& variable, Direction d) {
    start_io(rt);
    Connection& c = rt.scratch_connection();
    c.channel = -1;
    c.attributes = Attributes{};
    c.attributes.recl = scratch_record_length;
    c.record_length = scratch_record_length;
    c.record_number = 1;
    c.scratch = &variable;
    c.scratch_end_reached = false;
    c.end_of_input = false;
    c.length_read = 0;
    c.position = 0;
    if (d == Direction::write) {
        std::memset(c.record.data(), ' ', c.record.size());
        c.dirty = 0;
    }
    rt.current = &c;
    rt.direction = d;
    return c;
}

void blank_record(Connection& c) {
    auto n = static_cast<std::size_t>(std::max(c.dirty, c.position));
    std::memset(c.record.data(), ' ', std::min(n, c.record.size()));
    c.dirty = 0;
    c.position = 0;
}

void write_record(Runtime& rt) {
    Connection& c = *rt.current;
    if (c.scratch) {
        if (c.scratch_end_reached) raise_condition(IO_12);
        std::memcpy(c.scratch->text.data(), c.record.data(), c.scratch->text.size());
        c.scratch_end_reached = true;
        blank_record(c);
        ++c.record_number;
        return;
    }
    if (!c.stream) {
        // A connection whose file could not be opened.
        raise_io09("bad operation");
    }
    platform::Platform& p = rt.platform();
    FileStream& s = *c.stream;
    s.status = StreamStatus::ok;
    auto length = static_cast<std::size_t>(c.position);
    if (s.buffered) {
        // The line end goes in with the text, so that a record fails whole.
        std::memcpy(c.record.data() + length, line_end, sizeof line_end);
        c.dirty = std::max(c.dirty, c.position + 2);
        append(p, s, c.record.data(), length + sizeof line_end);
    } else {
        if (length == 0 || write_direct(p, s, c.record.data(), length)) write_direct(p, s, line_end, sizeof line_end);
    }
    if (s.truncation_mark && s.status == StreamStatus::ok) {
        // The old contents of the file end with the first record written.
        if (write_out(p, s)) {
            SysError e = p.truncate(s.handle, s.buffer_start);
            if (e != SysError::none) {
                fail_system(s, e);
                s.cut_pending = true;
            }
            s.truncation_mark = false;
        } else {
            // The buffer held this record alone; like any failed record it is
            // not kept for the closing, which would write it over the old file.
            s.held = 0;
            s.dirty = false;
            s.record_end_count = 0;
        }
    }
    blank_record(c);
    ++c.record_number;
    check_stream_status(s);
}

namespace {

// The bytes run[from, to) of a run of lines behind what the buffer holds,
// with the ends of the lines among them.
void place(FileStream& s, const char* run, std::size_t from, std::size_t to, std::size_t line_length) {
    const std::size_t at = s.held;
    std::memcpy(s.buffer.data() + at, run + from, to - from);
    for (std::size_t e = (from / line_length + 1) * line_length; e <= to; e += line_length)
        s.record_ends[s.record_end_count++] = static_cast<std::uint16_t>(at + e - from);
    s.held += to - from;
    s.dirty = s.held > 0;
}

// One line as one write operation of one record.
void write_one_line(Runtime& rt, std::int32_t channel, const char* line, std::size_t line_length) {
    Connection& c = begin_transfer(rt, channel, Direction::write);
    const auto length = static_cast<std::int32_t>(line_length - sizeof line_end);
    std::memcpy(c.record.data(), line, line_length - sizeof line_end);
    c.position = length;
    c.dirty = std::max(c.dirty, length);
    write_record(rt);
    end_transfer(rt);
    if (rt.platform().interrupt_pending()) raise_condition(KO_05);
}

bool takes_runs(const Connection& c, std::size_t line_length) {
    const FileStream* s = c.stream;
    return s && !c.scratch && s->buffered && !s->truncation_mark && line_length <= s->buffer.size() &&
           (s->held == 0 || s->dirty);
}

}  // namespace

void write_lines(Runtime& rt, std::int32_t channel, const char* lines, std::size_t count, std::size_t line_length) {
    assert(line_length >= sizeof line_end && line_length - sizeof line_end <= default_record_length);
    std::size_t first = 0;
    for (; first < count; ++first) {
        // The first record of a connection, with its cut, and every record of
        // an unbuffered stream go the way of one record.
        if (takes_runs(begin_transfer(rt, channel, Direction::write), line_length)) break;
        write_one_line(rt, channel, lines + first * line_length, line_length);
    }
    if (first == count) {
        end_transfer(rt);
        return;
    }
    Connection& c = *rt.current;
    FileStream& s = *c.stream;
    platform::Platform& p = rt.platform();
    const char* run = lines + first * line_length;
    const std::size_t n = (count - first) * line_length;
    const std::size_t capacity = s.buffer.size();
    s.status = StreamStatus::ok;

    // A write-out fails the record during which it happens, as one record at
    // a time would: that record's bytes leave the buffer, which keeps the
    // whole records before it for the closing.
    auto fail = [&](std::size_t record, std::size_t part) {
        s.held -= std::min(part, s.held);
        s.dirty = s.held > 0;
        c.record_number += static_cast<std::int32_t>(record + 1);
        blank_record(c);
        check_stream_status(s);
    };
    // After a write-out, the record in progress is finished; an interrupt
    // ends the run there.
    auto look_for_interrupt = [&](std::size_t pos, std::size_t record) {
        if (!p.interrupt_pending()) return;
        place(s, run, pos, (record + 1) * line_length, line_length);
        c.record_number += static_cast<std::int32_t>(record + 1);
        end_transfer(rt);
        raise_condition(KO_05);
    };

    std::size_t pos = 0;  // where in the run the buffer starts
    if (n > capacity - s.held) {
        // The buffer filled to its end from the run goes out first.
        pos = capacity - s.held;
        place(s, run, 0, pos, line_length);
        const std::size_t record = pos / line_length;
        const platform::IoResult r = p.write(s.handle, s.buffer.data(), capacity);
        consumed(s, r.count);
        if (!written(s, r, capacity)) fail(record, pos % line_length);
        look_for_interrupt(pos, record);
        // Then every block that the run holds whole goes out from where it lies.
        while (n - pos > capacity) {
            const std::size_t end = pos + capacity;
            const std::size_t in_progress = end / line_length, part = end % line_length;
            const platform::IoResult w = p.write(s.handle, run + pos, capacity);
            if (!written(s, w, capacity)) {
                // As the buffer would have held it.
                place(s, run, pos, end, line_length);
                consumed(s, w.count);
                fail(in_progress, part);
            }
            s.buffer_start += capacity;
            s.whole_end = s.buffer_start - part;
            pos = end;
            look_for_interrupt(pos, in_progress);
        }
    }
    place(s, run, pos, n, line_length);
    c.record_number += static_cast<std::int32_t>(count - first);
    end_transfer(rt);
    if (p.interrupt_pending()) raise_condition(KO_05);
}

void end_transfer(Runtime& rt) {
    if (rt.current && rt.current->scratch) rt.current->scratch = nullptr;
    rt.current = nullptr;
}

void flush_console_output(Runtime& rt) {
    if (Connection* c = rt.find(console_output); c && c->stream) {
        c->stream->status = StreamStatus::ok;
        write_out(rt.platform(), *c->stream);
    }
}

void close_all_channels(Runtime& rt, CloseFailureReport report_failure) {
    rt.current = nullptr;
    // Closed connections stay in the list, marked, until the runtime goes: the
    // closing frees nothing.
    for (Connection& c : rt.connections) {
        if (c.closed) continue;
        std::optional<std::string_view> failure = close_connection(rt, c);
        if (failure && report_failure) report_failure(rt, *failure);
    }
}

void check_stream_status(const FileStream& s) {
    if (s.status != StreamStatus::ok && s.status != StreamStatus::record_truncated) raise_io09(s.status_text());
}

}  // namespace talpo
