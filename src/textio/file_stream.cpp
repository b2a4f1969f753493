#include "textio/file_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace talpo {

using platform::SysError;

std::string_view FileStream::status_text() const {
    switch (status) {
        case StreamStatus::ok: return {};
        case StreamStatus::disk_full: return "disk full";
        case StreamStatus::invalid_record: return "invalid record";
        case StreamStatus::out_of_memory: return "out of memory";
        case StreamStatus::bad_operation: return "bad operation";
        case StreamStatus::end_of_file: return "end of file";
        case StreamStatus::record_truncated: return "record truncated";
        case StreamStatus::system_error: return platform::sys_error_text(error);
        case StreamStatus::interrupted: return "interrupted";
    }
    return {};
}

bool make_buffer(FileStream& s, std::size_t block_size) {
    std::size_t size = 0;
    for (const std::size_t want : {block_size, standard_buffer_size}) {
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
        return false;
    }
    s.buffer = std::span<char>(s.storage.get(), size);
    s.record_ends = std::span<std::uint16_t>(s.record_end_storage.get(), size / 2 + 1);
    s.buffered = true;
    return true;
}

void fail_system(FileStream& s, SysError e) {
    s.status = StreamStatus::system_error;
    s.error = e;
}

namespace {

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
    if (r.interrupted) {
        s.status = StreamStatus::interrupted;
        return false;
    }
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

}  // namespace

bool write_out(platform::Platform& p, FileStream& s) {
    if (s.held == 0 || !s.dirty) return true;
    const std::size_t n = s.held;
    const platform::IoResult r = p.write(s.handle, s.buffer.data(), n);
    consumed(s, r.count);
    return written(s, r, n);
}

bool write_direct(platform::Platform& p, FileStream& s, const char* data, std::size_t n) {
    const platform::IoResult r = p.write(s.handle, data, n);
    s.buffer_start += r.count;
    return written(s, r, n);
}

bool append_record(platform::Platform& p, FileStream& s, const char* data, std::size_t n) {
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

}  // namespace

AppendedLines append_lines(platform::Platform& p, FileStream& s, const char* run, std::size_t count,
                           std::size_t line_length) {
    const std::size_t n = count * line_length;
    const std::size_t capacity = s.buffer.size();
    // A write-out fails the record during which it happens: that record's
    // bytes leave the buffer, which keeps the whole records before it.
    auto fail = [&](std::size_t record, std::size_t part) {
        s.held -= std::min(part, s.held);
        s.dirty = s.held > 0;
        return AppendedLines{record + 1, false, false};
    };
    std::size_t pos = 0;  // where in the run the buffer starts
    if (n > capacity - s.held) {
        // The buffer filled to its end from the run goes out first.
        pos = capacity - s.held;
        place(s, run, 0, pos, line_length);
        std::size_t record = pos / line_length;  // the record in progress
        const platform::IoResult r = p.write(s.handle, s.buffer.data(), capacity);
        consumed(s, r.count);
        if (!written(s, r, capacity)) return fail(record, pos % line_length);
        for (;;) {
            if (p.interrupt_pending()) {
                place(s, run, pos, (record + 1) * line_length, line_length);
                return {record + 1, true, true};
            }
            if (n - pos <= capacity) break;
            // Every block that the run holds whole goes out from where it lies.
            const std::size_t end = pos + capacity;
            const std::size_t part = end % line_length;
            record = end / line_length;
            const platform::IoResult w = p.write(s.handle, run + pos, capacity);
            if (!written(s, w, capacity)) {
                // As the buffer would have held it.
                place(s, run, pos, end, line_length);
                consumed(s, w.count);
                return fail(record, part);
            }
            s.buffer_start += capacity;
            s.whole_end = s.buffer_start - part;
            pos = end;
        }
    }
    place(s, run, pos, n, line_length);
    return {count, true, false};
}

void cut_to_whole_records(platform::Platform& p, FileStream& s) {
    if (!s.cuttable || (s.buffer_start == s.whole_end && !s.cut_pending)) return;
    if (p.truncate(s.handle, s.whole_end) == SysError::none) {
        s.buffer_start = s.whole_end;
        s.cut_pending = false;
    }
}

}  // namespace talpo
