// talpo-probe: one exact computation given on the command line, or one per
// line of standard input, one answer line each, for maintainers who check
// single values against the program's.
//
//   exp HEX       the exponential of the binary64 with bits HEX, in hex, or KO-02
//   format HEX    the 25-column field of that double
//   real TEXT     the bits of the double the value field TEXT reads as, or IO-07 / IO-38
//   integer TEXT  the integer TEXT reads as, or IO-07 / IO-37
//
// HEX is 16 hexadecimal digits; TEXT is the rest of the line after one blank
// (the arguments are joined by blanks into one line). A line that is none of
// these gets a usage line on standard error, and the probe ends with status 2.
// --help and --version as its first argument answer on standard output.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "app/options.h"
#include "app/version.h"
#include "numbers/exponential.h"
#include "conditions/conditions.h"
#include "convert/format_double.h"
#include "convert/scan_fields.h"

namespace {

using namespace talpo;

bool parse_hex(std::string_view s, uint64_t& bits) {
    if (s.size() != 16) return false;
    bits = 0;
    for (const char c : s) {
        unsigned d;
        if (c >= '0' && c <= '9') {
            d = unsigned(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            d = unsigned(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            d = unsigned(c - 'A' + 10);
        } else {
            return false;
        }
        bits = bits << 4 | d;
    }
    return true;
}

std::string hex(double v) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    std::string s(16, '0');
    for (int i = 15, shift = 0; i >= 0; --i, shift += 4) s[size_t(i)] = "0123456789abcdef"[(bits >> shift) & 15];
    return s;
}

constexpr const char* usage =
    "usage: talpo-probe [exp HEX | format HEX | real TEXT | integer TEXT], or such lines on standard input\n";

constexpr const char* help =
    "\n"
    "One exact computation of talpo, given on the command line or one a line\n"
    "on standard input, one answer line each:\n"
    "  exp HEX       the exponential of the binary64 with bits HEX, in hex, or KO-02\n"
    "  format HEX    the 25-column field of that double\n"
    "  real TEXT     the bits of the double the value field TEXT reads as, or IO-07 / IO-38\n"
    "  integer TEXT  the integer TEXT reads as, or IO-07 / IO-37\n"
    "HEX is 16 hexadecimal digits. Exit status: 0 answered, 1 an answer not\n"
    "written, 2 a line that is no command.\n";

// --help or --version: the text on standard output, 1 when it could not be written.
int inform(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0 ? 0 : 1;
}

// The answer, or none for a line that is no command.
std::optional<std::string> answer(std::string_view line) {
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const std::string_view command = line.substr(0, blank);
    const std::string_view argument = line.substr(blank + 1);

    if (command == "exp" || command == "format") {
        uint64_t bits;
        if (!parse_hex(argument, bits)) return std::nullopt;
        const double v = std::bit_cast<double>(bits);
        if (command == "format") {
            const DoubleField field = format_double(v);
            return std::string(field.data(), field.size());
        }
        try {
            return hex(exponential(v));
        } catch (const EarlyEnd& end) {
            if (end.kind() != EarlyEnd::Kind::condition) return "error: stop " + end.text();
            return std::string(condition_code(end.code()).view());
        }
    }
    if (command == "real") {
        const RealScan r = scan_real_field(argument);
        switch (r.status) {
            case RealScan::Status::ok: return hex(r.value);
            case RealScan::Status::syntax: return "IO-07";
            case RealScan::Status::range: return "IO-38";
        }
    }
    if (command == "integer") {
        const IntegerScan r = scan_integer_field(argument);
        switch (r.status) {
            case IntegerScan::Status::ok: return std::to_string(r.value);
            case IntegerScan::Status::syntax: return "IO-07";
            case IntegerScan::Status::overflow: return "IO-37";
        }
    }
    return std::nullopt;
}

// 0 once the answer is out, 1 when it could not be written, 2 for no command.
int respond(std::string_view line) {
    std::optional<std::string> out = answer(line);
    if (!out) {
        std::fputs(usage, stderr);
        return 2;
    }
    *out += '\n';
    // One answer per line, at once: a caller may wait for it before asking again.
    if (std::fwrite(out->data(), 1, out->size(), stdout) != out->size() || std::fflush(stdout) != 0) return 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string line;
    if (argc > 1) {
        const std::string_view first = argv[1];
        if (first == "--help") return inform(std::string(usage) + help);
        if (first == "--version") return inform(version_text("talpo-probe", version_number, build_revision));
        for (int i = 1; i < argc; ++i) line.append(i > 1 ? " " : "").append(argv[i]);
        return respond(line);
    }
    char chunk[4096];
    while (std::fgets(chunk, sizeof chunk, stdin)) {
        line += chunk;
        if (line.back() != '\n' && !std::feof(stdin)) continue;  // a longer line goes on
        std::string_view text(line);
        if (text.back() == '\n') text.remove_suffix(1);
        if (const int status = respond(text)) return status;
        line.clear();
    }
    return 0;
}
