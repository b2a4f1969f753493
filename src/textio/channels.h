// Channels and files: connecting channels (a name resolved, then its file
// opened), preparing transfers, turning a finished record into bytes (or
// into the scratch variable) for the file stream (file_stream.h), and
// closing everything at the end of the run.
//
// Every failure is thrown as EarlyEnd (IO-09 with the file stream's status
// text, IO-12, IO-24, IO-26, IO-30); nothing is returned as an error code.
#pragma once

#include <cstdint>
#include <string_view>

#include "conditions/conditions.h"
#include "textio/runtime.h"

namespace talpo {

// I/O start-up, once per run: standard handles binary, each standard stream
// unbuffered on a character device (or, for output, when it cannot be
// inspected) and buffered through its 128 bytes otherwise; an input that
// cannot be inspected is read as a pipe. Every connection or transfer does it
// first.
void start_io(Runtime& rt);

// Connects a numbered channel (0 to 999) to a file by name, every other
// attribute defaulted: blanks trimmed, an environment variable named like the
// file (in any letter case) replacing the name, the name expanded to a full
// path (at most 258 characters), a missing file created, an existing one
// opened unchanged and cut only after its first new record, a read-only one
// connected for reading.
//
// NameRules::as_given takes the path exactly as it stands instead: no blanks
// trimmed, no variable looked up, no wildcard or length rule; what it finds
// (missing, read-only, a device) is treated as above.
enum class NameRules : std::uint8_t { legacy, as_given };
void open_file_channel(Runtime& rt, std::int32_t channel, std::string_view name, NameRules rules = NameRules::legacy);

// Connects a numbered channel to standard output, as a file channel with its
// 16384-byte buffer (none on a character device): never cut after its first
// record, and its handle left open at the closing; on an ordinary file a
// write that breaks off is cut back to the last whole record, as for a file
// channel. Standard output not open is IO-09.
void open_standard_output_channel(Runtime& rt, std::int32_t channel);

// One read or write operation on the console channel (the side for the
// direction, connected on first use) or on a numbered channel. Makes the
// connection current; the record buffer is blank for a write and the
// position 0.
Connection& begin_transfer(Runtime& rt, Direction d);
Connection& begin_transfer(Runtime& rt, std::int32_t channel, Direction d);
// The scratch record, for one operation: record length 64, record count 1.
Connection& begin_scratch_transfer(Runtime& rt, ScratchRecord& variable, Direction d);

// Writes the current record of the current connection (its characters up to
// the position, then CR LF; all 64 characters for the scratch record) and
// starts a fresh blank one.
void write_record(Runtime& rt);

// A run of whole records on a numbered channel in one call, with the effect
// of one write operation per record: the same write-outs at the same
// offsets, the same cut after the first record of the connection, the same
// failure and cut back to whole records, the same record numbers. `lines`
// holds count records back to back, each line_length bytes whose last two
// are CR LF. The write-outs of a buffered stream are taken straight from
// `lines` where they hold a whole block; only the ends of the run pass
// through the buffer.
//
// A console interrupt is looked at after each write-out and at the end of
// the run, and ends the run with KO-05 after the record then in progress:
// the records made after the one during which it came are at most a
// buffer's worth and one (214 of a table's 77 bytes).
void write_lines(Runtime& rt, std::int32_t channel, const char* lines, std::size_t count, std::size_t line_length);

// Ends the operation; a scratch-record connection is discarded.
void end_transfer(Runtime& rt);

// If the console output side is connected, writes out what its stream holds.
// A failure is left on the stream; the report that follows is written anyway.
void flush_console_output(Runtime& rt);

// Closes every connection, newest first: buffers written out, handles closed
// (the standard ones stay open), nothing truncated. A failure while closing
// one connection is passed to report_failure (if given) as its condition,
// IO-09 with the status text or KO-05 for a write-out the interrupt cut
// short, and the closing goes on. Allocates and frees nothing.
using CloseFailureReport = void (*)(Runtime& rt, Condition c, std::string_view status_text);
void close_all_channels(Runtime& rt, CloseFailureReport report_failure);

// --- for the other rooms of the text layer ---

// Raises IO-09 with the stream's status text unless the status is 0 or 6;
// KO-05 for a write the interrupt cut short.
void check_stream_status(const FileStream& s);
// Fills the record buffer with blanks and the position with 0.
void blank_record(Connection& c);

}  // namespace talpo
