// Arbitrary bytes as a value field for both scanners, and their first eight
// as a double for format_double. Besides the sanitizers' checks, the results
// must keep the promises of the interfaces.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "convert/format_double.h"
#include "convert/scan_fields.h"

namespace {

using namespace talpo;

void require(bool condition) {
    if (!condition) __builtin_trap();
}

void check_scanners(std::string_view field) {
    const IntegerScan i = scan_integer_field(field);
    require(i.status == IntegerScan::Status::ok || i.value == 0);

    const RealScan r = scan_real_field(field);
    if (r.status == RealScan::Status::ok) {
        // Zero is always +0.0; anything else a normal double.
        require(std::bit_cast<uint64_t>(r.value) == 0 || std::isnormal(r.value));
    } else {
        require(r.value == 0.0);
    }
    // An integer field is a real field too, and reads as the same number.
    if (i.status == IntegerScan::Status::ok) {
        require(r.status == RealScan::Status::ok && r.value == double(i.value));
    }
}

void check_format(double v) {
    const DoubleField f = format_double(v);
    const std::string_view field(f.data(), f.size());
    const size_t start = field.find_first_not_of(' ');
    require(start != std::string_view::npos && start >= 1);
    const std::string_view text = field.substr(start);
    require(text.find(' ') == std::string_view::npos);
    if (!std::isfinite(v)) return;

    // Read back with "E" for "D", the text is within half a unit of its last
    // digit: the 16th significant one, or the 16th decimal in plain form
    // (zero for zero and subnormals). Unless it is out of range.
    char copy[double_field_width];
    std::memcpy(copy, text.data(), text.size());
    for (size_t k = 0; k < text.size(); ++k) {
        if (copy[k] == 'D') copy[k] = 'E';
    }
    const RealScan r = scan_real_field(std::string_view(copy, text.size()));
    require(r.status != RealScan::Status::syntax);
    if (r.status != RealScan::Status::ok) return;
    if (!std::isnormal(v)) {
        require(r.value == 0.0);
        return;
    }
    require(std::signbit(r.value) == std::signbit(v));
    require(std::fabs(r.value - v) <= std::fabs(v) * 1e-15 + 1e-16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check_scanners(std::string_view(reinterpret_cast<const char*>(data), size));
    if (size >= 8) {
        uint64_t bits;
        std::memcpy(&bits, data, 8);
        check_format(std::bit_cast<double>(bits));
    }
    return 0;
}
