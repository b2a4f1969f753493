#include "check/record_stream.h"

#include <cstring>

namespace talpo {

RecordStream::RecordStream(platform::Platform& p, platform::Handle h) : p_(p), h_(h), buffer_(new char[block]) {}

void RecordStream::fill() {
    std::memmove(buffer_.get(), buffer_.get() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
    while (end_ < table_record_bytes && !done_) {
        const platform::IoResult r = p_.read(h_, buffer_.get() + end_, block - end_);
        if (r.error != platform::SysError::none) {
            error_ = r.error;
            done_ = true;
        } else if (r.count == 0 && !r.interrupted) {
            done_ = true;
        }
        end_ += r.count;
    }
}

namespace {

// One pass over the text, no call per byte: a loop the compiler can widen.
bool holds_line_end(const char* text, std::size_t n) {
    bool found = false;
    for (std::size_t i = 0; i < n; ++i) found |= (text[i] == '\r') | (text[i] == '\n');
    return found;
}

std::string characters(std::size_t n) { return std::to_string(n) + (n == 1 ? " character" : " characters"); }

}  // namespace

bool records_shaped(std::string_view run) {
    const std::size_t records = run.size() / table_record_bytes;
    // A CR and an LF in each record's last two places, and no others.
    std::size_t line_ends = 0;
    for (const char c : run) line_ends += static_cast<std::size_t>((c == '\r') + (c == '\n'));
    if (line_ends != 2 * records) return false;
    for (std::size_t i = 0; i < records; ++i) {
        const char* end = run.data() + i * table_record_bytes + table_record_characters;
        if (end[0] != '\r' || end[1] != '\n') return false;
    }
    return true;
}

std::string record_shape_problem(std::string_view r, std::int64_t record) {
    // Nearly every record of a file is whole: its line end is where it belongs.
    if (r.size() == table_record_bytes && r[table_record_characters] == '\r' &&
        r[table_record_characters + 1] == '\n' && !holds_line_end(r.data(), table_record_characters))
        return {};
    const std::string which = "record " + std::to_string(record);
    const std::size_t end = r.find_first_of("\r\n");
    if (end == std::string_view::npos) {
        if (r.size() < table_record_bytes) return {};
        return which + " has more than 75 characters before its line end";
    }
    if (r[end] == '\n') return which + " is " + characters(end) + " ending in LF alone";
    if (end + 1 == r.size() && end == table_record_characters) return {};  // cut between CR and LF
    if (end + 1 == r.size() || r[end + 1] != '\n')
        return which + " holds a CR alone at column " + std::to_string(end + 1);
    if (end == table_record_characters) return {};
    return which + " is " + characters(end) + " and CR LF";
}

}  // namespace talpo
