#include "textio/round_trip.h"

#include <string_view>

namespace talpo {

RealScan read_back(const DoubleField& field) {
    // The field is blanks, then one text without blanks, separators or an
    // asterisk: no repeat count, no null value, one value field to its end.
    // Its first character is a sign or a digit for every number; "inf" and
    // "nan" begin with letters that can start no value.
    const std::string_view text(field.data(), field.size());
    const std::string_view value = text.substr(text.find_first_not_of(' '));
    const char first = value.front();
    if (first != '-' && (first < '0' || first > '9')) return {RealScan::Status::syntax, 0.0};
    return scan_real_field(value);
}

}  // namespace talpo
