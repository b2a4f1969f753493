/*
 * Composes the outcome of a check twice over: as one sentence for people and as separate parts
 * that json() prints. The *_verdict makers word the sentence and pass it to verdict(), which puts
 * the escaped name in front; they then fill in the parts, through name_counts() and
 * show_mismatch() where a CountGroup or a Mismatch is at hand. Names and fields are escaped as the
 * sentence is built, but the parts keep them raw until json_string() writes them. Numbers left
 * unset stay at -1 and print as null.
 */
#include "check/verdict_text.h"

namespace talpo {

namespace {

constexpr char hex[] = "0123456789abcdef";

std::string mode_text(bool scaled) { return scaled ? "scaled (mode 1, Talpo(z))" : "unscaled (mode 0, AiGauss)"; }

// Only exactly 1 takes the singular, so 0 gives "0 records".
std::string plural(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A field as found, in quotes, escaped; a quote in it as \x22.
std::string quoted(std::string_view s) {
    std::string q = "\"";
    for (const char c : s) {
        // A quote is printable and escaped() would keep it, so it is replaced here; otherwise the
        // reader could not tell it from the closing quote.
        if (c == '"')
            q += "\\x22";
        else
            q += escaped(std::string_view(&c, 1));
    }
    return q + "\"";
}

std::string where(const Mismatch& m) {
    std::string s = "record " + std::to_string(m.record);
    // Column 0 marks a file that runs on past the table's end. m.record is then the first record
    // too many: 5 means that the table has 4.
    if (m.column == 0)
        return s + ": the table has only " + plural(m.record - 1, "record", "records") + ", the file goes on";
    s += ", column " + std::to_string(m.column) + ": expected " + quoted(m.expected_field) + ", found " +
         quoted(m.found_field);
    if (m.found_cut) s += " and the end of the file";
    return s;
}

// "the table of 3 points", or of several counts alike as far as they matched.
std::string tables(const CountGroup& g, std::int64_t counted) {
    // A counted value that g holds wins over the range: with g from 3 to 7 and counted 5 the text
    // names the table of 5 points, otherwise the tables of 3 to 7.
    if (g.holds(counted)) return "the table of " + plural(counted, "point", "points");
    if (g.lowest == g.highest) return "the table of " + plural(g.lowest, "point", "points");
    return "the tables of " + std::to_string(g.lowest) + " to " + std::to_string(g.highest) + " points";
}

CheckVerdict verdict(CheckVerdict::Kind kind, std::string_view name, const std::string& text) {
    CheckVerdict v;
    v.kind = kind;
    // Only the name is escaped here; text goes in as it is, so callers must already have escaped
    // any file bytes in it.
    v.line = escaped(name) + ": " + text;
    v.file = name;
    return v;
}

// The counts of g the verdict names: counted alone when g holds it.
void name_counts(CheckVerdict& v, const CountGroup& g, std::int64_t counted) {
    v.mode = g.scaled ? 1 : 0;
    if (g.holds(counted)) {
        v.points = v.points_high = counted;
    } else {
        v.points = g.lowest;
        v.points_high = g.highest;
    }
    // A table of n points has n + 1 records, so 3 points give 4. While several counts remain there
    // is no single total, and the part stays -1.
    if (v.points == v.points_high) v.of = v.points + 1;
}

void show_mismatch(CheckVerdict& v, const Mismatch& m) {
    v.record = m.record;
    // Returns before column and has_fields are set, so the JSON form shows null for the column and
    // for both fields, and the reason says what happened.
    if (m.column == 0) {
        v.reason = "the table has only " + plural(m.record - 1, "record", "records") + ", the file goes on";
        return;
    }
    v.column = static_cast<std::int64_t>(m.column);
    v.has_fields = true;
    v.expected = m.expected_field;
    v.found = m.found_field;
    if (m.found_cut) v.reason = "the file ends inside the field found";
}

}  // namespace

std::string escaped(std::string_view s) {
    std::string e;
    e.reserve(s.size());
    for (const char c : s) {
        // Unsigned, because a plain char from 0x80 up may be negative and would then index outside
        // hex.
        const auto u = static_cast<unsigned char>(c);
        // The backslash is escaped too, so a name that really contains the four characters \x0a
        // comes out as \x5cx0a and cannot be mistaken for a line feed.
        if (u >= 0x20 && u < 0x7f && c != '\\') {
            e += c;
        } else {
            e += "\\x";
            e += hex[u >> 4];
            e += hex[u & 15];
        }
    }
    return e;
}

std::string json_string(std::string_view s) {
    std::string j = "\"";
    const auto u8 = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    // The bounds test comes first, so a sequence cut short by the end of s fails here and u8()
    // never reads past it.
    const auto continuation = [&](std::size_t i) { return i < s.size() && (u8(i) & 0xc0) == 0x80; };
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = u8(i);
        if (c == '"' || c == '\\') {
            j += '\\';
            j += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c >= 0x20 && c < 0x7f) {
            j += static_cast<char>(c);
            ++i;
            continue;
        }
        // The length of a valid UTF-8 sequence starting here; 0 when none
        // does (a stray byte, an overlong form, a surrogate, beyond U+10FFFF).
        std::size_t n = 0;
        // Starts at 0xc2 because 0xc0 and 0xc1 could only begin overlong forms of ASCII.
        if (c >= 0xc2 && c <= 0xdf && continuation(i + 1)) {
            n = 2;
        } else if (c >= 0xe0 && c <= 0xef && continuation(i + 1) && continuation(i + 2)) {
            const unsigned char c1 = u8(i + 1);
            // After 0xe0 a second byte below 0xa0 is overlong (under U+0800); after 0xed one from
            // 0xa0 up encodes a surrogate, U+D800 to U+DFFF.
            if (!(c == 0xe0 && c1 < 0xa0) && !(c == 0xed && c1 >= 0xa0)) n = 3;
        } else if (c >= 0xf0 && c <= 0xf4 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3)) {
            const unsigned char c1 = u8(i + 1);
            // After 0xf0 a second byte below 0x90 is overlong (under U+10000); after 0xf4 one from
            // 0x90 up lies beyond U+10FFFF.
            if (!(c == 0xf0 && c1 < 0x90) && !(c == 0xf4 && c1 >= 0x90)) n = 4;
        }
        if (n > 0) {
            j.append(s.substr(i, n));
            i += n;
            continue;
        }
        j += "\\u00";
        j += hex[c >> 4];
        j += hex[c & 15];
        ++i;
    }
    return j + "\"";
}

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
    const auto number = [](std::int64_t n) { return n < 0 ? std::string("null") : std::to_string(n); };
    const char* verdict_name = "no table";
    switch (kind) {
        case Kind::whole: verdict_name = "whole"; break;
        // prefix_verdict() sets record only when bytes of a further record follow the whole ones,
        // which is what tells "cut" from "prefix".
        case Kind::prefix: verdict_name = record < 0 ? "prefix" : "cut"; break;
        case Kind::differs: verdict_name = "differs"; break;
        case Kind::no_table: break;
    }
    std::string j = "{\"file\": " + json_string(file) + ", \"verdict\": \"" + verdict_name + "\", \"points\": ";
    // Several counts alike print as an array, such as [3, 7]; a single count, or null, as a plain
    // value.
    if (points >= 0 && points_high > points)
        j += "[" + std::to_string(points) + ", " + std::to_string(points_high) + "]";
    else
        j += number(points);
    j += ", \"mode\": " + number(mode) + ", \"records\": " + number(records) + ", \"of\": " + number(of) +
         ", \"record\": " + number(record) + ", \"column\": " + number(column);
    // Decided by has_fields and not by emptiness, so an empty field prints as "" and stays
    // distinct from null.
    j += ", \"expected\": " + (has_fields ? json_string(expected) : std::string("null"));
    j += ", \"found\": " + (has_fields ? json_string(found) : std::string("null"));
    j += ", \"reason\": " + (reason.empty() ? std::string("null") : json_string(reason));
    return j + "}";
}

CheckVerdict no_table_verdict(std::string_view name, std::string reason) {
    // The line is built from reason before the move below empties it; the two steps cannot be
    // swapped.
    CheckVerdict v = verdict(CheckVerdict::Kind::no_table, name, reason);
    v.reason = std::move(reason);
    return v;
}

CheckVerdict whole_verdict(std::string_view name, std::int64_t points, bool scaled) {
    CheckVerdict v = verdict(CheckVerdict::Kind::whole, name,
                             points == 0 ? "a whole table of 0 points (the one record that a point count of 0 or "
                                           "less writes), " +
                                               mode_text(scaled)
                                         : "a whole table of " + plural(points, "point", "points") + " (" +
                                               plural(points + 1, "record", "records") + "), " + mode_text(scaled));
    v.points = v.points_high = points;
    v.mode = scaled ? 1 : 0;
    // Both totals are equal because the file is complete; 0 points still give 1 record.
    v.records = v.of = points + 1;
    return v;
}

CheckVerdict prefix_verdict(std::string_view name, const CountGroup& g, std::int64_t whole, std::size_t cut) {
    std::string text = "a prefix of ";
    if (g.lowest == g.highest)
        text += tables(g, g.lowest) + (cut > 0 ? " cut inside a record: " : ": ") + std::to_string(whole) + " of its " +
                plural(std::int64_t{g.lowest} + 1, "record", "records");
    else
        text += tables(g, 0) + ", alike so far" + (cut > 0 ? ", cut inside a record: " : ": ") +
                plural(whole, "record", "records");
    if (cut > 0) text += " and " + plural(static_cast<std::int64_t>(cut), "byte", "bytes") + " of the next";
    CheckVerdict v = verdict(CheckVerdict::Kind::prefix, name, text + ", " + mode_text(g.scaled));
    name_counts(v, g, g.lowest == g.highest ? g.lowest : -1);
    v.records = whole;
    // With 10 whole records and 20 bytes after them, record is 11 and column 20, the last byte
    // present. With no such bytes both stay unset.
    if (cut > 0) {
        v.record = whole + 1;
        v.column = static_cast<std::int64_t>(cut);
    }
    return v;
}

// g.mismatch is dereferenced without a test, so the caller must pass a group that has one. The
// same counted goes to tables() and name_counts(), which keeps the sentence and the JSON parts on
// the same count.
CheckVerdict differs_verdict(std::string_view name, const CountGroup& g, std::int64_t counted, std::int64_t whole) {
    CheckVerdict v =
        verdict(CheckVerdict::Kind::differs, name,
                "differs from " + tables(g, counted) + ", " + mode_text(g.scaled) + ", at " + where(*g.mismatch));
    name_counts(v, g, counted);
    v.records = whole;
    show_mismatch(v, *g.mismatch);
    return v;
}

CheckVerdict first_record_verdict(std::string_view name, bool hint_scaled, const Mismatch& m, std::int64_t whole) {
    CheckVerdict v =
        verdict(CheckVerdict::Kind::differs, name,
                "differs from the first record of every table, " + mode_text(hint_scaled) + ", at " + where(m));
    // No count is singled out by record 1, so points and of are left as null.
    v.mode = hint_scaled ? 1 : 0;
    v.records = whole;
    show_mismatch(v, m);
    return v;
}

CheckVerdict no_grid_point_verdict(std::string_view name, bool scaled, std::int64_t whole) {
    const std::string why = "record 2's first column is the grid point of no point count";
    CheckVerdict v = verdict(CheckVerdict::Kind::differs, name,
                             "differs from every table at record 2, whose first column is the grid point of no "
                             "point count");
    v.mode = scaled ? 1 : 0;
    v.records = whole;
    // The column and fields stay null, since there is no single expected value to show; reason
    // carries the explanation instead.
    v.record = 2;
    v.reason = why;
    return v;
}

}  // namespace talpo
