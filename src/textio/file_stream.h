// A file stream: the handle of a file, a pipe, a device or a standard
// stream, its buffer, and the rules by which records' bytes reach it. A
// buffered stream writes out whole buffers; the records that end in what went
// out are whole in the file, and a file that can be cut is cut back to the
// last of them when a write-out broke off inside one. Failures are left in
// the stream's status for the channel operations to raise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace talpo {

// The buffer of each standard stream, and the smallest a file stream gets.
inline constexpr std::size_t standard_buffer_size = 128;

// The outcome of a file stream's last operation.
enum class StreamStatus : std::uint8_t {
    ok = 0,
    disk_full = 1,  // a write wrote fewer bytes than asked
    invalid_record = 2,
    out_of_memory = 3,
    bad_operation = 4,
    end_of_file = 5,
    record_truncated = 6,  // the line did not end within the record length; not a failure
    system_error = 7,      // the text of the operating-system error
    // Not a failure of the file: the console interrupt cut a waiting write
    // short, and the run ends with KO-05, not IO-09.
    interrupted = 8,
};

struct FileStream {
    platform::Handle handle = platform::no_handle;
    bool can_read = false;
    bool can_write = false;
    bool buffered = false;
    std::span<char> buffer;           // the block, the 128-byte fallback, or a standard stream's
    std::unique_ptr<char[]> storage;  // owns buffer unless it is a standard stream's
    std::uint64_t buffer_start = 0;   // where in the file buffer[0] lies
    std::size_t held = 0;             // bytes in the buffer
    std::size_t next = 0;             // reading: the next byte not yet taken
    bool dirty = false;               // holds bytes not yet written
    bool split_line_end = false;      // unbuffered reading: the last read ended in CR
    bool truncation_mark = false;     // cut the file after the first record written
    bool borrowed = false;            // a standard handle: never closed here
    // An ordinary file this layer opened. Whatever fails, it is left ending
    // after a whole record: the closing cuts it back to whole_end when a
    // write-out broke off inside a record, or the cut after the first record
    // failed.
    bool cuttable = false;
    bool cut_pending = false;
    std::uint64_t whole_end = 0;           // where the last record wholly in the file ends
    std::span<std::uint16_t> record_ends;  // the end of each record in the buffer, ascending
    std::size_t record_end_count = 0;
    std::unique_ptr<std::uint16_t[]> record_end_storage;  // owns record_ends unless a standard stream's
    StreamStatus status = StreamStatus::ok;
    platform::SysError error = platform::SysError::none;  // for system_error

    // "disk full", ..., or the operating-system text for system_error.
    std::string_view status_text() const;
};

// A buffer of block_size bytes, or of standard_buffer_size when that much
// memory cannot be had; false with status "out of memory" when not even that.
bool make_buffer(FileStream& s, std::size_t block_size);

// A failed operating-system call.
void fail_system(FileStream& s, platform::SysError e);

// Writes the whole buffer out. What did not go out stays, so that the
// closing can still try it.
bool write_out(platform::Platform& p, FileStream& s);

// Part of one record, straight to the file.
bool write_direct(platform::Platform& p, FileStream& s, const char* data, std::size_t n);

// Appends one record's bytes to the buffer; a full buffer goes out whole, and
// a remainder larger than the buffer goes straight to the file in whole
// buffers. After a failed write-out the record's bytes are dropped: the
// record fails.
bool append_record(platform::Platform& p, FileStream& s, const char* data, std::size_t n);

// Appends a run of count lines of line_length bytes (line_length no more
// than the buffer), with the write-outs, the failure and the buffer that
// appending them one record at a time would leave. Where the run holds a
// whole block the block goes out from where it lies, not through the
// buffer. The console interrupt is looked at after each write-out: the run
// then stops after the record in progress.
struct AppendedLines {
    std::size_t records;  // appended, or failed: the failing one counts
    bool ok;              // false: the last of them failed, as append_record fails
    bool interrupted;     // stopped after records for an interrupt
};
AppendedLines append_lines(platform::Platform& p, FileStream& s, const char* lines, std::size_t count,
                           std::size_t line_length);

// Leaves a file that can be cut ending after its last whole record. A cut
// that fails is not reported: the failure that made it needed already is.
void cut_to_whole_records(platform::Platform& p, FileStream& s);

}  // namespace talpo
