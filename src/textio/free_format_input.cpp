/*
 * Fills a list of numeric destinations from free-form text. Each entry point builds an ItemReader
 * over the current connection's records or over one given text, and run walks the items and the
 * record side by side: it fetches a record when the text runs out, takes off a repeat count, then
 * skips, stores or rejects what follows. The entries that read a connection must begin a transfer
 * first, because records come from the runtime's current connection. Bad input leaves through
 * raise_condition, and items stored before that keep their new values.
 */
#include "textio/free_format_input.h"

#include <optional>

#include "textio/channels.h"
#include "conditions/conditions.h"
#include "textio/record_reading.h"
#include "convert/scan_fields.h"

namespace talpo {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_logical_letter(char c) { return c == 'T' || c == 't' || c == 'F' || c == 'f'; }
bool ends_field(char c) { return is_blank(c) || c == ',' || c == '/' || c == ')'; }

class ItemReader {
public:
    explicit ItemReader(Runtime& rt) : rt_(rt) {}
    // A reader of the one record given.
    ItemReader(Runtime& rt, std::string_view record)
        : rt_(rt), given_(record.substr(0, static_cast<std::size_t>(default_record_length))) {}

    void run(std::span<const ReadItem> items) {
        next_record();
        std::size_t i = 0;
        while (i < items.size()) {
            // A record boundary separates values like a blank.
            skip_blanks();
            // A loop, since a fetched record may be empty or all blanks; at end of input the fetch
            // raises its condition and so ends it.
            while (pos_ >= record_.size()) {
                next_record();
                skip_blanks();
            }
            std::int32_t repeat = repeat_count();
            std::size_t count = repeat > 0 ? static_cast<std::size_t>(repeat) : 1;
            // Must come before record_[pos_] is read below: "3*" at the record's end leaves pos_
            // at its size. With five items and i at 1, i becomes 4 and items 1 to 3 keep their old
            // values.
            if (repeat > 0 && pos_ >= record_.size()) {
                i += std::min(count, items.size() - i);  // null values
                continue;
            }
            const char c = record_[pos_];
            if (c == '/') return;
            // In "1,,2" the first comma is taken with the value 1, so the second arrives here and
            // skips one item. A blank gets here only straight after a repeat count.
            if (c == ',' || c == ' ') {
                ++pos_;
                i += std::min(count, items.size() - i);
                continue;
            }
            // ".T" is a logical value and ends in IO-11, while ".5" goes on as a number.
            const bool point_logical = c == '.' && pos_ + 1 < record_.size() && is_logical_letter(record_[pos_ + 1]);
            if (c == '+' || c == '-' || is_digit(c) || (c == '.' && !point_logical)) {
                std::size_t end = pos_;
                while (end < record_.size() && !ends_field(record_[end])) ++end;
                std::string_view field = record_.substr(pos_, end - pos_);
                // The repeat is cut to the items left, so "5*7" with two items left stores 7
                // twice. The field is scanned anew for each item because kinds may differ within
                // one repeat.
                for (std::size_t k = std::min(count, items.size() - i); k > 0; --k) store(items[i++], field);
                pos_ = end;
                skip_blanks();
                if (pos_ < record_.size() && record_[pos_] == ',') ++pos_;
                continue;
            }
            if (is_logical_letter(c) || point_logical || c == '\'') raise_condition(IO_11);
            if (c == '(') {
                check_complex();
                raise_condition(IO_11);
            }
            raise_condition(IO_07);
        }
    }

private:
    void next_record() {
        if (given_) {
            if (given_taken_) raise_condition(IO_09, "end of file");
            given_taken_ = true;
            record_ = *given_;
        } else {
            record_ = read_record(rt_);
        }
        pos_ = 0;
    }
    void skip_blanks() {
        while (pos_ < record_.size() && is_blank(record_[pos_])) ++pos_;
    }

    // "r*": an optional sign, digits (possibly none), then an asterisk.
    // Returns 0 when there is none; a count of zero or less is IO-07.
    std::int32_t repeat_count() {
        // Looks ahead with j and moves pos_ only once an asterisk is found, so a plain "-12" is
        // left whole for run to read as a value. "12*5" returns 12 with pos_ on the 5.
        std::size_t j = pos_;
        if (j < record_.size() && (record_[j] == '+' || record_[j] == '-')) ++j;
        std::uint32_t v = 0;  // wraps beyond 32 bits, unchecked
        for (; j < record_.size() && is_digit(record_[j]); ++j) v = v * 10u + static_cast<std::uint32_t>(record_[j] - '0');
        if (j >= record_.size() || record_[j] != '*') return 0;
        if (record_[pos_] == '-') v = 0u - v;
        auto r = static_cast<std::int32_t>(v);
        if (r <= 0) raise_condition(IO_07);
        pos_ = j + 1;
        return r;
    }

    // The destination is written only after the scan succeeds, so a rejected field leaves its item
    // as it was.
    static void store(const ReadItem& item, std::string_view field) {
        if (item.kind == ReadItem::Kind::integer) {
            IntegerScan s = scan_integer_field(field);
            if (s.status == IntegerScan::Status::syntax) raise_condition(IO_07);
            if (s.status == IntegerScan::Status::overflow) raise_condition(IO_37);
            *item.integer_destination = s.value;
        } else {
            RealScan s = scan_real_field(field);
            if (s.status == RealScan::Status::syntax) raise_condition(IO_07);
            if (s.status == RealScan::Status::range) raise_condition(IO_38);
            *item.real_destination = s.value;
        }
    }

    // "(re, im)" within the record; a malformed one is IO-07 before the IO-11
    // that any complex value is for an integer or double item.
    void check_complex() {
        std::size_t j = pos_ + 1;
        // Both calls share j: the first leaves it just past the comma, where the second starts.
        auto part = [&](char closing) {
            while (j < record_.size() && is_blank(record_[j])) ++j;
            std::size_t end = j;
            while (end < record_.size() && !ends_field(record_[end])) ++end;
            // Only syntax counts here; a part out of range passes and the caller's IO-11 follows.
            if (scan_real_field(record_.substr(j, end - j)).status == RealScan::Status::syntax) raise_condition(IO_07);
            j = end;
            while (j < record_.size() && is_blank(record_[j])) ++j;
            if (j >= record_.size() || record_[j] != closing) raise_condition(IO_07);
            ++j;
        };
        part(',');
        part(')');
    }

    Runtime& rt_;
    // Presence selects the source, not length: an empty text is still a given record.
    std::optional<std::string_view> given_;
    bool given_taken_ = false;
    std::string_view record_;
    std::size_t pos_ = 0;
};

void finish(Runtime& rt) {
    end_transfer(rt);
    if (rt.platform().interrupt_pending()) raise_condition(KO_05);
}

}  // namespace

void read_free_format(Runtime& rt, std::span<const ReadItem> items) {
    begin_transfer(rt, Direction::read);
    ItemReader(rt).run(items);
    finish(rt);
}

void read_free_format(Runtime& rt, ScratchRecord& scratch, std::span<const ReadItem> items) {
    begin_scratch_transfer(rt, scratch, Direction::read);
    ItemReader(rt).run(items);
    finish(rt);
}

void read_free_format(Runtime& rt, std::string_view record, std::span<const ReadItem> items) {
    ItemReader(rt, record).run(items);
    // No transfer was begun for a given text, so there is none to end.
    if (rt.platform().interrupt_pending()) raise_condition(KO_05);
}

}  // namespace talpo
