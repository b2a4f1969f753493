#include "check/check_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "conditions/conditions.h"
#include "platform/platform.h"
#include "numbers/table_records.h"
#include "convert/scan_fields.h"

namespace talpo {

namespace {

using platform::Handle;
using platform::Platform;
using platform::SysError;

constexpr std::size_t record_text = 3 * double_field_width;  // 75
constexpr std::size_t record_bytes = record_text + 2;         // and CR LF
constexpr std::int32_t most_points = std::numeric_limits<std::int32_t>::max();

// The file in blocks, handed out one record's bytes at a time.
class Reader {
public:
    Reader(Platform& p, Handle h) : p_(p), h_(h), buffer_(new char[block]) {}

    // The next record's 77 bytes, fewer at the end of the file, none after
    // it or after a failed read. Valid until the next call.
    std::string_view next() {
        if (end_ - start_ < record_bytes && !done_) fill();
        const std::size_t n = std::min(record_bytes, end_ - start_);
        const std::string_view r(buffer_.get() + start_, n);
        start_ += n;
        return r;
    }
    SysError error() const { return error_; }

private:
    static constexpr std::size_t block = std::size_t{1} << 16;

    void fill() {
        std::memmove(buffer_.get(), buffer_.get() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
        while (end_ < record_bytes && !done_) {
            const platform::IoResult r = p_.read(h_, buffer_.get() + end_, block - end_);
            if (r.error != SysError::none) {
                error_ = r.error;
                done_ = true;
            } else if (r.count == 0 && !r.interrupted) {
                done_ = true;
            }
            end_ += r.count;
        }
    }

    Platform& p_;
    Handle h_;
    std::unique_ptr<char[]> buffer_;
    std::size_t start_ = 0, end_ = 0;
    bool done_ = false;
    SysError error_ = SysError::none;
};

// Where a table stopped matching the file.
struct Mismatch {
    std::int64_t record = 0;
    std::size_t column = 0;  // 1 to 75; 0 when the table had ended before this record
    std::string expected_field, found_field;
    bool found_cut = false;  // the file ends inside the field found
};

// The tables of a run of point counts whose records have been alike so far,
// made once, by the highest count's records. Mostly a single count; above
// about 10^8 points neighbouring counts share their first grid points.
struct Group {
    Group(std::int32_t low, std::int32_t high, bool is_scaled)
        : lowest(low), highest(high), scaled(is_scaled), records(high, is_scaled) {}

    std::int32_t lowest, highest;
    bool scaled;
    TableRecords records;
    std::int64_t made = 0;  // records made
    bool ended = false;
    TableRecordText text{};
    std::optional<Mismatch> mismatch;

    bool holds(std::int64_t points) const { return lowest <= points && points <= highest; }

    // The text of the next record; null after the highest count's last.
    const TableRecordText* next() {
        if (ended) return nullptr;
        try {
            if (made == 0) {
                text = format_table_record(records.first());
            } else {
                if (made == 1) {
                    if (highest <= 0) return end();
                    records.begin_steps();
                }
                TableRecord r;
                if (!records.next(r)) return end();
                text = format_table_record(r);
            }
        } catch (const EarlyEnd&) {
            // A table whose run would end in a report has no more records.
            return end();
        }
        ++made;
        return &text;
    }

    // The counts from lowest to last, as a group of their own that leaves this one.
    Group split_off(std::int32_t last) {
        Group g = *this;
        g.highest = last;
        g.records = records.continued_as(last);
        lowest = last + 1;
        return g;
    }

private:
    const TableRecordText* end() {
        ended = true;
        return nullptr;
    }
};

// The first column where found (77 bytes, or the start of a record cut by
// the end of the file) differs from expected; 0 when it does not.
std::size_t first_difference(const TableRecordText& expected, std::string_view found) {
    const std::size_t n = std::min(found.size(), record_text);
    if (std::memcmp(expected.data(), found.data(), n) == 0) return 0;
    std::size_t i = 0;
    while (expected[i] == found[i]) ++i;
    return i + 1;
}

Mismatch mismatch_at(std::int64_t record, std::size_t column, const TableRecordText* expected,
                     std::string_view found) {
    Mismatch m;
    m.record = record;
    m.column = column;
    if (column == 0) return m;
    const std::size_t at = (column - 1) / double_field_width * double_field_width;
    m.expected_field.assign(expected->data() + at, double_field_width);
    const std::size_t have = std::min(found.size(), record_text);
    m.found_field.assign(found.substr(at, std::min<std::size_t>(double_field_width, have - at)));
    m.found_cut = m.found_field.size() < double_field_width;
    return m;
}

// Compares the next record of g with found; false once g no longer matches.
bool compare(Group& g, std::int64_t record, std::string_view found) {
    if (g.mismatch) return false;
    const TableRecordText* expected = g.next();
    if (expected == nullptr) {
        g.mismatch = mismatch_at(record, 0, nullptr, found);
        return false;
    }
    if (const std::size_t column = first_difference(*expected, found)) {
        g.mismatch = mismatch_at(record, column, expected, found);
        return false;
    }
    return true;
}

// Why the bytes of a record are not 75 characters and CR LF; empty when they
// are, or when they are the start of one cut by the end of the file.
std::string malformed(std::string_view r, std::int64_t record) {
    const std::string which = "record " + std::to_string(record);
    const std::size_t end = r.find_first_of("\r\n");
    if (end == std::string_view::npos) {
        if (r.size() < record_bytes) return {};
        return which + " has more than 75 characters before its line end";
    }
    const auto characters = [](std::size_t n) { return std::to_string(n) + (n == 1 ? " character" : " characters"); };
    if (r[end] == '\n') return which + " is " + characters(end) + " ending in LF alone";
    if (end + 1 == r.size() && end == record_text) return {};  // cut between CR and LF
    if (end + 1 == r.size() || r[end + 1] != '\n') return which + " holds a CR alone at column " + std::to_string(end + 1);
    if (end == record_text) return {};
    return which + " is " + characters(end) + " and CR LF";
}

RealScan field_value(std::string_view field) {
    const std::size_t start = field.find_first_not_of(' ');
    if (start == std::string_view::npos) return {RealScan::Status::syntax, 0.0};
    return scan_real_field(field.substr(start));
}

// The point counts whose first grid point has the text of field: the grid
// point falls as the count grows, so they are one run of counts.
std::pair<std::int32_t, std::int32_t> step_candidates(std::string_view field) {
    const RealScan found = field_value(field);
    if (found.status != RealScan::Status::ok) return {1, 0};
    const auto grid_point = [](std::int32_t points) {
        TableRecords records(points, false);
        records.begin_steps();
        TableRecord r;
        records.next(r);
        return r.grid_point;
    };
    // The first count whose grid point is at most the one found, and the first below it.
    const auto first_below = [&](auto below) {
        std::int64_t lo = 1, hi = std::int64_t{most_points} + 1;
        while (lo < hi) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            if (below(grid_point(static_cast<std::int32_t>(mid))))
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    };
    const std::int64_t first = first_below([&](double g) { return g <= found.value; });
    const std::int64_t past = first_below([&](double g) { return g < found.value; });
    if (first >= past) return {1, 0};
    return {static_cast<std::int32_t>(first), static_cast<std::int32_t>(past - 1)};
}

std::string mode_text(bool scaled) {
    return scaled ? "scaled (mode 1, Talpo(z))" : "unscaled (mode 0, AiGauss)";
}

std::string plural(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A field as found, in quotes; bytes other than printable ASCII as \xNN.
std::string quoted(std::string_view s) {
    std::string q = "\"";
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f && c != '"' && c != '\\') {
            q += c;
        } else {
            q += "\\x";
            q += "0123456789abcdef"[u >> 4];
            q += "0123456789abcdef"[u & 15];
        }
    }
    return q + "\"";
}

std::string where(const Mismatch& m) {
    std::string s = "record " + std::to_string(m.record);
    if (m.column == 0) return s + ": the table has only " + plural(m.record - 1, "record", "records") +
                              ", the file goes on";
    s += ", column " + std::to_string(m.column) + ": expected " + quoted(m.expected_field) + ", found " +
         quoted(m.found_field);
    if (m.found_cut) s += " and the end of the file";
    return s;
}

// What the file holds, as far as the first reading tells.
struct Reading {
    std::optional<std::string> no_table;    // why the file is none
    std::int64_t records = 0;               // whole records and a cut last one
    std::size_t cut = 0;                    // bytes of that cut last record
    bool mode_matches[2] = {false, false};  // record 1 is that of the unscaled, the scaled table
    std::optional<Mismatch> first_mismatch[2];
    bool hint_scaled = false;               // the third column of record 1 is the scaled table's
    std::pair<std::int32_t, std::int32_t> stepped{1, 0};  // the counts that the first step allows
    std::vector<Group> matching;            // the tables that match every record so far
    std::vector<Group> last_to_differ;      // those that matched longest of the others
};

void set_aside(Reading& f, Group&& g) {
    if (!f.last_to_differ.empty() && f.last_to_differ.front().mismatch->record < g.mismatch->record)
        f.last_to_differ.clear();
    if (f.last_to_differ.empty() || f.last_to_differ.front().mismatch->record == g.mismatch->record)
        f.last_to_differ.push_back(std::move(g));
}

// Before the next record of a group of several counts: the counts whose
// tables have ended leave it, and so do those whose next grid point differs
// from the highest count's, as groups of their own.
void divide(Reading& f, std::size_t at, std::int64_t record) {
    Group& g = f.matching[at];
    if (g.lowest + std::int64_t{1} < record) {
        Group ended = g.split_off(g.lowest);
        ended.mismatch = Mismatch{record, 0, {}, {}, false};
        set_aside(f, std::move(ended));
    }
    const double step = TableRecords::step_of(g.highest);
    if (g.records.same_next_grid_point(TableRecords::step_of(g.lowest), step)) return;
    // The counts that go on alike are the highest ones: the first of them.
    std::int32_t lo = g.lowest + 1, hi = g.highest;
    while (lo < hi) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        if (g.records.same_next_grid_point(TableRecords::step_of(mid), step))
            hi = mid;
        else
            lo = mid + 1;
    }
    f.matching.push_back(g.split_off(lo - 1));
}

Reading first_reading(Reader& in) {
    Reading f;
    Group firsts[2] = {Group(0, 0, false), Group(0, 0, true)};
    for (std::int64_t record = 1;; ++record) {
        const std::string_view r = in.next();
        if (in.error() != SysError::none) {
            f.no_table = std::string("cannot be read: ") + std::string(platform::sys_error_text(in.error()));
            return f;
        }
        if (r.empty()) break;
        if (std::string why = malformed(r, record); !why.empty()) {
            f.no_table = "no table: " + why + "; a record is 75 characters and CR LF";
            return f;
        }
        f.records = record;
        if (r.size() < record_bytes) f.cut = r.size();
        if (record == 1) {
            if (f.cut) {
                f.no_table = "no table: no whole record, " +
                             plural(static_cast<std::int64_t>(f.cut), "byte", "bytes") + " without a line end";
                return f;
            }
            for (int scaled = 0; scaled < 2; ++scaled) {
                const TableRecordText* t = firsts[scaled].next();
                if (const std::size_t column = first_difference(*t, r))
                    f.first_mismatch[scaled] = mismatch_at(1, column, t, r);
                else
                    f.mode_matches[scaled] = true;
                if (std::memcmp(t->data() + 2 * double_field_width, r.data() + 2 * double_field_width,
                                double_field_width) == 0)
                    f.hint_scaled = scaled == 1;
            }
            continue;
        }
        if (record == 2 && r.size() >= double_field_width) {
            f.stepped = step_candidates(r.substr(0, double_field_width));
            for (int scaled = 0; scaled < 2; ++scaled) {
                if (!f.mode_matches[scaled] || f.stepped.first > f.stepped.second) continue;
                f.matching.emplace_back(f.stepped.first, f.stepped.second, scaled == 1);
                f.matching.back().next();
            }
        }
        bool differed = false;
        // Groups divided off are appended, and compared in their turn.
        for (std::size_t i = 0; i < f.matching.size(); ++i) {
            if (f.matching[i].lowest < f.matching[i].highest) divide(f, i, record);
            differed |= !compare(f.matching[i], record, r);
        }
        if (differed) {
            auto differing = std::stable_partition(f.matching.begin(), f.matching.end(),
                                                   [](const Group& g) { return !g.mismatch; });
            for (auto g = differing; g != f.matching.end(); ++g) set_aside(f, std::move(*g));
            f.matching.erase(differing, f.matching.end());
        }
    }
    if (f.records == 0) f.no_table = "no table: the file is empty";
    return f;
}

// The table of one count compared from the start until it differs or the
// file ends.
struct SecondReading {
    Group table;
    std::int64_t records = 0;  // read and matched
};

SecondReading second_reading(Reader& in, std::int32_t points, bool scaled) {
    SecondReading s{Group(points, points, scaled)};
    for (;;) {
        const std::string_view r = in.next();
        if (r.empty() || !compare(s.table, s.records + 1, r)) return s;
        ++s.records;
    }
}

CheckVerdict verdict(CheckVerdict::Kind kind, std::string_view name, const std::string& text) {
    return CheckVerdict{kind, std::string(name) + ": " + text};
}

// "the table of 3 points", or of several counts alike as far as they matched.
std::string tables(const Group& g, std::int64_t counted) {
    if (g.holds(counted)) return "the table of " + plural(counted, "point", "points");
    if (g.lowest == g.highest) return "the table of " + plural(g.lowest, "point", "points");
    return "the tables of " + std::to_string(g.lowest) + " to " + std::to_string(g.highest) + " points";
}

CheckVerdict differs(std::string_view name, const Group& g, std::int64_t counted) {
    return verdict(CheckVerdict::Kind::differs, name,
                   "differs from " + tables(g, counted) + ", " + mode_text(g.scaled) + ", at " + where(*g.mismatch));
}

CheckVerdict prefix(std::string_view name, const Reading& f) {
    const Group& g = f.matching.front();
    const std::int64_t whole = f.records - (f.cut > 0 ? 1 : 0);
    std::string text = "a prefix of ";
    if (g.lowest == g.highest)
        text += tables(g, g.lowest) + (f.cut > 0 ? " cut inside a record: " : ": ") + std::to_string(whole) +
                " of its " + plural(std::int64_t{g.lowest} + 1, "record", "records");
    else
        text += tables(g, 0) + ", alike so far" + (f.cut > 0 ? ", cut inside a record: " : ": ") +
                plural(whole, "record", "records");
    if (f.cut > 0) text += " and " + plural(static_cast<std::int64_t>(f.cut), "byte", "bytes") + " of the next";
    return verdict(CheckVerdict::Kind::prefix, name, text + ", " + mode_text(g.scaled));
}

}  // namespace

int CheckVerdict::exit_status() const {
    switch (kind) {
    case Kind::whole: return 0;
    case Kind::prefix:
    case Kind::differs: return 1;
    case Kind::no_table: return 2;
    }
    return 2;
}

std::string CheckVerdict::json() const {
    static constexpr const char* kinds[] = {"whole", "prefix", "differs", "no table"};
    std::string j = "{\"verdict\": \"";
    j += kinds[static_cast<int>(kind)];
    j += "\", \"text\": \"";
    for (const char c : line) {
        if (c == '"' || c == '\\') j += '\\';
        j += c;
    }
    return j + "\"}";
}

CheckVerdict check_table(Platform& p, std::string_view name) {
    const platform::LookUpResult look = p.look_up(name);
    if (!look.found)
        return verdict(CheckVerdict::Kind::no_table, name,
                       std::string("cannot be read: ") + std::string(platform::sys_error_text(look.error)));
    if (look.directory) return verdict(CheckVerdict::Kind::no_table, name, "is a directory, not a table");
    const platform::OpenResult o = p.open(name, platform::OpenMode::read_only);
    if (o.handle == platform::no_handle)
        return verdict(CheckVerdict::Kind::no_table, name,
                       std::string("cannot be read: ") + std::string(platform::sys_error_text(o.error)));
    Reading f;
    {
        Reader in(p, o.handle);
        f = first_reading(in);
    }
    p.close(o.handle);
    if (f.no_table) return verdict(CheckVerdict::Kind::no_table, name, *f.no_table);

    if (!f.mode_matches[0] && !f.mode_matches[1]) {
        // The first record is the same for every point count.
        return verdict(CheckVerdict::Kind::differs, name,
                       "differs from the first record of every table, " + mode_text(f.hint_scaled) + ", at " +
                           where(*f.first_mismatch[f.hint_scaled]));
    }
    const bool scaled = f.mode_matches[1];
    if (f.records == 1)
        return verdict(CheckVerdict::Kind::whole, name,
                       "a whole table of 0 points (the one record that a point count of 0 or less writes), " +
                           mode_text(scaled));

    // The point count that the record count names, were the file a whole table.
    const std::int64_t counted = f.records - 1;
    const auto whole_table = [&] {
        return verdict(CheckVerdict::Kind::whole, name,
                       "a whole table of " + plural(counted, "point", "points") + " (" +
                           plural(f.records, "record", "records") + "), " + mode_text(scaled));
    };
    // The counts below the record count have left the groups on the way.
    if (f.cut == 0 && !f.matching.empty() && f.matching.front().lowest == counted) return whole_table();
    if (!f.matching.empty()) return prefix(name, f);

    // No table matches. The one that matched longest is named; when the one
    // of the record count ties with one of the step, the record count's.
    const Group* best = nullptr;
    for (const Group& g : f.last_to_differ)
        if (best == nullptr || g.holds(counted)) best = &g;
    const bool stepped = f.stepped.first <= counted && counted <= f.stepped.second;
    if (!stepped && counted <= most_points) {
        const platform::OpenResult again = p.open(name, platform::OpenMode::read_only);
        if (again.handle != platform::no_handle) {
            std::optional<SecondReading> by_count;
            {
                Reader in(p, again.handle);
                by_count = second_reading(in, static_cast<std::int32_t>(counted), scaled);
            }
            p.close(again.handle);
            const Group& table = by_count->table;
            // A file that changed since the first reading tells nothing more.
            if (!table.mismatch && by_count->records == f.records && f.cut == 0) return whole_table();
            if (table.mismatch && (best == nullptr || table.mismatch->record >= best->mismatch->record))
                return differs(name, table, counted);
        }
    }
    if (best == nullptr)
        return verdict(CheckVerdict::Kind::differs, name,
                       "differs from every table at record 2, whose first column is the grid point of no point count");
    return differs(name, *best, counted);
}

}  // namespace talpo
