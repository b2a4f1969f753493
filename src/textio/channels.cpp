#include "textio/channels.h"

#include "textio/names.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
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

Attributes file_attributes(ChannelAction action) {
    Attributes a;
    a.action = action;
    a.recl = default_record_length;
    a.blocksize = default_block_size;
    return a;
}

[[noreturn]] void raise_io09(std::string_view text) { raise_condition(IO_09, text); }

// A file name as the connection takes it: replaced by its environment
// variable, expanded to a full path, with the action its attributes allow.
struct ResolvedName {
    std::string name;
    ChannelAction action = ChannelAction::readwrite;
    bool device = false;
    bool fifo = false;
};

// From the look-up of the environment on: name is the trimmed name given,
// or the identifier of a channel ("-3", "7"). A name as_given skips the
// variable, the wildcard rule and the expansion.
ResolvedName resolve_name(Runtime& rt, std::string name, NameRules rules = NameRules::legacy) {
    platform::Platform& p = rt.platform();
    const bool legacy = rules == NameRules::legacy;
    if (std::optional<std::string_view> v = legacy ? rt.environment(name) : std::nullopt) name = std::string(*v);

    bool exists = p.exists(name);
    // A name holding a wildcard is never found, whatever the system would find.
    platform::LookUpResult found;
    if (legacy && has_wildcard(name))
        found.error = SysError::not_found;
    else
        found = p.look_up(name);
    ChannelAction action = ChannelAction::readwrite;
    bool device = false;
    const bool fifo = found.found && found.fifo;
    if (!found.found) {
        if (exists)
            raise_io09(platform::sys_error_text(found.error != SysError::none ? found.error : SysError::unknown));
    } else {
        exists = true;
        device = found.device;
        if (!device && found.read_only) action = ChannelAction::read;
    }

    // A path as given is the path opened.
    if (!legacy) return {std::move(name), action, device, fifo};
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
    return {std::move(name), action, device, fifo};
}

// Enters the connection at the head of the list, then opens its file and
// makes its stream; a failed open leaves the connection without a stream.
Connection& open_connection(Runtime& rt, std::int32_t channel, ResolvedName file) {
    platform::Platform& p = rt.platform();
    const ChannelAction action = file.action;
    rt.connections.emplace_front();
    Connection& c = rt.connections.front();
    c.channel = channel;
    c.name = std::move(file.name);
    c.attributes = file_attributes(action);
    c.record_length = c.attributes.recl;
    c.record_number = 1;

    platform::OpenResult o;
    // A FIFO that takes output is opened for writing only, so that its bytes
    // go to a reader or the run waits for one; opened for reading too, the
    // program would be its own reader and a small table would vanish at
    // exit. The console input side reads it as it always has.
    const bool fifo_output = file.fifo && action == ChannelAction::readwrite && channel != console_input;
    if (fifo_output) {
        o = p.open(c.name, platform::OpenMode::write_only);
    } else if (action == ChannelAction::readwrite) {
        o = p.open(c.name, platform::OpenMode::read_write_existing);
        if (o.error != SysError::none && !o.interrupted) o = p.open(c.name, platform::OpenMode::read_write_always);
    } else {
        o = p.open(c.name, platform::OpenMode::read_only);
    }
    // A FIFO waiting for its reader: nothing written, nothing lost.
    if (o.interrupted) raise_condition(KO_05);
    if (o.error != SysError::none) raise_io09(platform::sys_error_text(o.error));

    c.own_stream = std::make_unique<FileStream>();
    FileStream& s = *c.own_stream;
    c.stream = &s;
    s.handle = o.handle;
    s.can_read = !fifo_output;
    s.can_write = action == ChannelAction::readwrite;
    const platform::DeviceKind kind = file.device ? platform::DeviceKind::character : p.device_kind(o.handle);
    if (kind == platform::DeviceKind::character) return c;
    if (!make_buffer(s, static_cast<std::size_t>(c.attributes.blocksize))) raise_io09(s.status_text());
    // A pipe or a device is written through, never cut; an ordinary file,
    // connected for sequential access, is cut after its first new record.
    s.truncation_mark = s.cuttable = kind == platform::DeviceKind::file;
    return c;
}

Connection& connect_by_name(Runtime& rt, std::int32_t channel, std::string name) {
    return open_connection(rt, channel, resolve_name(rt, std::move(name)));
}

Connection& connect_console_side(Runtime& rt, std::int32_t side) {
    // The name the variable holds is a name like any other: a variable of
    // that name redirects it once more.
    if (std::optional<std::string_view> held = rt.environment(decimal(side)))
        return connect_by_name(rt, side, std::string(*held));
    rt.connections.emplace_front();
    Connection& c = rt.connections.front();
    c.channel = side;
    c.name = "con";
    Attributes& a = c.attributes;
    a.action = side == console_input ? ChannelAction::read : ChannelAction::write;
    a.recl = default_record_length;
    c.record_length = default_record_length;
    c.stream = &rt.standard_stream(side == console_input ? platform::StandardStream::input : rt.console_output);
    return c;
}

void check_channel_number(std::int32_t channel) {
    if (channel < 0) raise_condition(IO_26);
    if (channel >= 1000) raise_condition(IO_24);
}

// Writes out and closes one connection; its stream, with the status of the
// failure, if closing failed. Neither allocates nor frees: the end of a run
// after a fault closes the channels this way too.
const FileStream* close_connection(Runtime& rt, Connection& c) {
    c.closed = true;
    platform::Platform& p = rt.platform();
    if (!c.stream) return nullptr;
    FileStream& s = *c.stream;
    s.status = StreamStatus::ok;
    const bool out = !s.can_write || write_out(p, s);
    cut_to_whole_records(p, s);
    // The handle of a stream that could not be written out is left to the
    // operating system.
    if (!out) return &s;
    if (!c.own_stream || s.borrowed) return nullptr;  // a standard handle stays open
    if (s.handle != platform::no_handle) {
        SysError e = p.close(s.handle);
        s.handle = platform::no_handle;
        if (e != SysError::none) {
            fail_system(s, e);
            return &s;
        }
    }
    return nullptr;
}

Connection& prepare(Runtime& rt, Connection& c, Direction d) {
    if ((d == Direction::write && c.attributes.action == ChannelAction::read) ||
        (d == Direction::read && c.attributes.action == ChannelAction::write))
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
        // An input whose kind cannot be told is no console either: read as a
        // console, "3\n1\n" would come as one record and fail to scan.
        if (s == platform::StandardStream::input && kind == platform::DeviceKind::unknown)
            f.buffered = f.handle != platform::no_handle;
    }
}

namespace {

void close_old_connection(Runtime& rt, std::int32_t channel) {
    check_channel_number(channel);
    start_io(rt);
    if (Connection* old = rt.find(channel)) {
        // Connecting a connected channel anew closes the old connection first.
        if (rt.current == old) rt.current = nullptr;
        if (const FileStream* failed = close_connection(rt, *old)) check_stream_status(*failed);
    }
}

}  // namespace

void open_file_channel(Runtime& rt, std::int32_t channel, std::string_view name, NameRules rules) {
    close_old_connection(rt, channel);
    if (rules == NameRules::legacy) {
        std::size_t first = name.find_first_not_of(' ');
        name = first == std::string_view::npos ? std::string_view{}
                                               : name.substr(first, name.find_last_not_of(' ') - first + 1);
    }
    open_connection(rt, channel, resolve_name(rt, std::string(name), rules));
}

void open_standard_output_channel(Runtime& rt, std::int32_t channel) {
    close_old_connection(rt, channel);
    platform::Platform& p = rt.platform();
    const platform::Handle h = p.standard_handle(platform::StandardStream::output);
    if (h == platform::no_handle) raise_io09("standard output is not open");
    rt.connections.emplace_front();
    Connection& c = rt.connections.front();
    c.channel = channel;
    c.name = "con";
    c.attributes = file_attributes(ChannelAction::write);
    c.record_length = c.attributes.recl;
    c.own_stream = std::make_unique<FileStream>();
    FileStream& s = *c.own_stream;
    c.stream = &s;
    s.handle = h;
    s.can_write = true;
    s.borrowed = true;
    const platform::DeviceKind kind = p.device_kind(h);
    if (kind == platform::DeviceKind::character) return;
    if (!make_buffer(s, static_cast<std::size_t>(c.attributes.blocksize))) raise_io09(s.status_text());
    // What the file held before is the caller's: it is never cut after the
    // first record, but a write that breaks off is cut back to whole records,
    // from where the handle stood.
    std::uint64_t at = 0;
    s.cuttable = kind == platform::DeviceKind::file && p.file_position(h, at);
    s.buffer_start = s.whole_end = at;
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
        c.dirty_columns = 0;
    }
    rt.current = &c;
    rt.direction = d;
    return c;
}

void blank_record(Connection& c) {
    auto n = static_cast<std::size_t>(std::max(c.dirty_columns, c.position));
    std::memset(c.record.data(), ' ', std::min(n, c.record.size()));
    c.dirty_columns = 0;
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
        c.dirty_columns = std::max(c.dirty_columns, c.position + 2);
        append_record(p, s, c.record.data(), length + sizeof line_end);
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

// One line as one write operation of one record.
void write_one_line(Runtime& rt, std::int32_t channel, const char* line, std::size_t line_length) {
    Connection& c = begin_transfer(rt, channel, Direction::write);
    const auto length = static_cast<std::int32_t>(line_length - sizeof line_end);
    std::memcpy(c.record.data(), line, line_length - sizeof line_end);
    c.position = length;
    c.dirty_columns = std::max(c.dirty_columns, length);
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
    s.status = StreamStatus::ok;
    const AppendedLines a = append_lines(rt.platform(), s, lines + first * line_length, count - first, line_length);
    c.record_number += static_cast<std::int32_t>(a.records);
    if (!a.ok) {
        blank_record(c);
        check_stream_status(s);
    }
    end_transfer(rt);
    if (a.interrupted || rt.platform().interrupt_pending()) raise_condition(KO_05);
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
        const FileStream* failed = close_connection(rt, c);
        if (failed && report_failure)
            report_failure(rt, failed->status == StreamStatus::interrupted ? KO_05 : IO_09, failed->status_text());
    }
}

void check_stream_status(const FileStream& s) {
    if (s.status == StreamStatus::interrupted) raise_condition(KO_05);
    if (s.status != StreamStatus::ok && s.status != StreamStatus::record_truncated) raise_io09(s.status_text());
}

}  // namespace talpo
