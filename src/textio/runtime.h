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
#include "textio/file_stream.h"
#include "textio/report_state.h"

namespace talpo {

inline constexpr std::int32_t scratch_record_length = 64;

// The 64-character variable used as a channel of exactly one record.
struct ScratchRecord {
    std::array<char, static_cast<std::size_t>(scratch_record_length)> text;
};

// The attributes a connection's behaviour depends on. Every connection this
// program makes is sequential and formatted, with blanks null, text records,
// no carriage control and compatible sharing, so those are not kept.
enum class ChannelAction : std::uint8_t { read, write, readwrite };

struct Attributes {
    ChannelAction action = ChannelAction::readwrite;
    std::int32_t recl = 0;       // record length, characters
    std::int32_t blocksize = 0;  // file-stream buffer, bytes
};

inline constexpr std::int32_t default_record_length = 1024;
inline constexpr std::int32_t default_block_size = 16384;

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
    std::int32_t dirty_columns = 0;  // columns that may hold other than blanks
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
    // The stream behind the console output side; standard error when the
    // table itself goes to standard output.
    platform::StandardStream console_output = platform::StandardStream::output;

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
