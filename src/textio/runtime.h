// The text layer's state, in one object: the connections (newest first),
// their record buffers and file streams, the three standard streams with
// their 128-byte buffers, the scratch record's one-operation connection and
// the report state. The program entry owns one; tests make their own over a
// platform of their choice. Nothing in it is freed before the end of the run.
//
// What cannot live here, because a signal handler or the process as a whole
// needs it, is process-wide and kept small: the run whose faults are reported
// and its platform (termination.cpp), and in the POSIX backend the standard descriptors found
// closed at start (posix.cpp), the interrupt flag, the fault handler and its
// alternate stack (posix_process.cpp); the Windows backend has its interrupt
// flag and fault handler likewise (win32.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "textio/report_state.h"

namespace talpo {

// The 64-character variable used as a channel of exactly one record.
struct ScratchRecord {
    std::array<char, 64> text;
};

// The attributes a connection's behaviour depends on. Every connection this
// program makes is sequential and formatted, with blanks null, text records,
// no carriage control and compatible sharing, so those are not kept.
enum class Action : std::uint8_t { read, write, readwrite };

struct Attributes {
    Action action = Action::readwrite;
    std::int32_t recl = 0;       // record length, characters
    std::int32_t blocksize = 0;  // file-stream buffer, bytes
};

inline constexpr std::int32_t default_record_length = 1024;
inline constexpr std::int32_t default_block_size = 16384;
inline constexpr std::size_t standard_buffer_size = 128;
inline constexpr std::int32_t scratch_record_length = 64;

// The outcome of a file stream's last operation.
enum class StreamStatus : std::uint8_t {
    ok = 0,
    disk_full = 1,         // a write wrote fewer bytes than asked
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
    // An ordinary file this layer opened. Whatever fails, it is left ending
    // after a whole record: the closing cuts it back to whole_end when a
    // write-out broke off inside a record, or the cut after the first record
    // failed.
    bool cuttable = false;
    bool cut_pending = false;
    std::uint64_t whole_end = 0;                // where the last record wholly in the file ends
    std::span<std::uint16_t> record_ends;       // the end of each record in the buffer, ascending
    std::size_t record_end_count = 0;
    std::unique_ptr<std::uint16_t[]> record_end_storage;  // owns record_ends unless a standard stream's
    StreamStatus status = StreamStatus::ok;
    platform::SysError error = platform::SysError::none;  // for system_error

    // "disk full", ..., or the operating-system text for system_error.
    std::string_view status_text() const;
};

struct Connection {
    std::int32_t channel = 0;  // 0 to 999; -2 console input side, -3 console output side
    std::string name;          // full path, or "con"
    Attributes attributes;
    std::int32_t record_length = 0;
    std::unique_ptr<char[]> record_storage;
    std::span<char> record;            // record_length characters (plus a spare one)
    std::int32_t position = 0;         // next character of the current record
    std::int32_t length_read = 0;      // characters of the record last read
    std::int32_t record_number = 1;
    std::int32_t dirty = 0;            // columns that may hold other than blanks
    bool end_of_input = false;
    bool closed = false;               // by close_all_channels
    FileStream* stream = nullptr;      // a standard stream or own_stream; none for the scratch record
    std::unique_ptr<FileStream> own_stream;

    // The scratch record only: its record count is 1.
    ScratchRecord* scratch = nullptr;
    bool scratch_end_reached = false;  // its one record has been written or read
};

enum class Direction : std::uint8_t { read, write };

class Runtime {
public:
    explicit Runtime(platform::Platform& p);
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    platform::Platform& platform() { return *platform_; }

    ReportState report;

    // --- the text layer's own; other rooms use platform() and report ---
    bool io_started = false;
    std::array<FileStream, 3> standard;  // input, output, error
    std::list<Connection> connections;   // newest first
    Connection* current = nullptr;       // the connection of the operation in progress
    Direction direction = Direction::write;

    FileStream& standard_stream(platform::StandardStream s) {
        return standard[static_cast<std::size_t>(s)];
    }
    // The first open connection with this identifier, or none.
    Connection* find(std::int32_t channel);
    // The value of the environment variable whose name equals name in any
    // letter case: the first such entry of the environment taken at start.
    std::optional<std::string_view> environment(std::string_view name);
    // The scratch record's connection, made anew for each operation.
    Connection& scratch_connection() { return scratch_; }

private:
    platform::Platform* platform_;
    std::array<std::array<char, standard_buffer_size>, 3> standard_buffers_{};
    std::array<std::array<std::uint16_t, standard_buffer_size / 2 + 1>, 3> standard_record_ends_{};
    std::array<char, scratch_record_length + 1> scratch_buffer_{};
    Connection scratch_;
};

}  // namespace talpo
