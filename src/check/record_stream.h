// A file read once, front to back, as the records of a table: 75 characters
// and CR LF each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "convert/format_double.h"
#include "platform/platform.h"

namespace talpo {

inline constexpr std::size_t table_record_characters = 3 * double_field_width;  // 75
inline constexpr std::size_t table_record_bytes = table_record_characters + 2;  // and CR LF

// The file in blocks, handed out one record's bytes at a time; the handle
// is the caller's to close.
class RecordStream {
public:
    RecordStream(platform::Platform& p, platform::Handle h);

    // The next record's 77 bytes, fewer at the end of the file, none after
    // it or after a failed read. Valid until the next call.
    std::string_view next() {
        if (end_ - start_ < table_record_bytes && !done_) fill();
        const std::size_t n = end_ - start_ < table_record_bytes ? end_ - start_ : table_record_bytes;
        const std::string_view r(buffer_.get() + start_, n);
        start_ += n;
        return r;
    }
    // The next whole records, at most max of them, back to back, left to be
    // taken by skip() or next(); none when less than a whole record is left.
    // Valid until the next call.
    std::string_view peek_whole(std::size_t max) {
        if (end_ - start_ < table_record_bytes && !done_) fill();
        const std::size_t ready = (end_ - start_) / table_record_bytes;
        return {buffer_.get() + start_, (ready < max ? ready : max) * table_record_bytes};
    }
    void skip(std::size_t records) { start_ += records * table_record_bytes; }
    platform::SysError error() const { return error_; }

private:
    static constexpr std::size_t block = std::size_t{1} << 16;

    void fill();

    platform::Platform& p_;
    platform::Handle h_;
    std::unique_ptr<char[]> buffer_;
    std::size_t start_ = 0, end_ = 0;
    bool done_ = false;
    platform::SysError error_ = platform::SysError::none;
};

// Whether every record of a run of whole ones is 75 characters and CR LF.
bool records_shaped(std::string_view run);

// Why the bytes of a record are not 75 characters and CR LF, for the
// verdict; empty when they are, or when they are the start of one cut by the
// end of the file.
std::string record_shape_problem(std::string_view r, std::int64_t record);

}  // namespace talpo
