// Conditions and the one exception type by which a run ends early.
//
// A condition (IO-07, KO-01, ...) or a stop with message is thrown where it is
// found; the program entry catches it once, writes the report and runs the
// orderly end. Nothing below the program entry ends the process.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace talpo {

enum class ConditionGroup : uint8_t { CP, EX, FM, IO, KO, LI, MO, MS, PC, SS, SV };

struct Condition {
    ConditionGroup group;
    uint8_t number;  // from 1 within its group
    friend constexpr bool operator==(Condition, Condition) = default;
};

// The conditions this program can raise.
inline constexpr Condition CP_01{ConditionGroup::CP, 1};
inline constexpr Condition IO_07{ConditionGroup::IO, 7};
inline constexpr Condition IO_09{ConditionGroup::IO, 9};
inline constexpr Condition IO_11{ConditionGroup::IO, 11};
inline constexpr Condition IO_12{ConditionGroup::IO, 12};
inline constexpr Condition IO_16{ConditionGroup::IO, 16};
inline constexpr Condition IO_24{ConditionGroup::IO, 24};
inline constexpr Condition IO_26{ConditionGroup::IO, 26};
inline constexpr Condition IO_30{ConditionGroup::IO, 30};
inline constexpr Condition IO_37{ConditionGroup::IO, 37};
inline constexpr Condition IO_38{ConditionGroup::IO, 38};
inline constexpr Condition KO_01{ConditionGroup::KO, 1};
inline constexpr Condition KO_02{ConditionGroup::KO, 2};
inline constexpr Condition KO_04{ConditionGroup::KO, 4};
inline constexpr Condition KO_05{ConditionGroup::KO, 5};
inline constexpr Condition KO_06{ConditionGroup::KO, 6};
inline constexpr Condition LI_01{ConditionGroup::LI, 1};
inline constexpr Condition LI_03{ConditionGroup::LI, 3};

// "IO-09": group, "-", the number in two digits (three from MS-100 on).
struct ConditionCode {
    std::array<char, 6> chars;
    std::uint8_t length;
    std::string_view view() const { return {chars.data(), length}; }
};
ConditionCode condition_code(Condition c);

// The message text of a condition. A text holds at most one "%s", the place of
// the condition's argument; the conditions this program never raises share one
// text.
std::string_view condition_text(Condition c);

// An early end of the run: a condition with its argument (for IO-09 the file
// stream's status text), or a stop with its message.
class EarlyEnd : public std::exception {
public:
    enum class Kind : uint8_t { condition, stop };

    static EarlyEnd condition(Condition c, std::string_view argument = {}) {
        return EarlyEnd(Kind::condition, c, argument);
    }
    static EarlyEnd stop(std::string_view message) { return EarlyEnd(Kind::stop, CP_01, message); }

    Kind kind() const { return kind_; }
    Condition code() const { return code_; }        // meaningful for Kind::condition
    const std::string& text() const { return text_; }  // argument, or the stop message
    const char* what() const noexcept override { return "early end of the run"; }

private:
    EarlyEnd(Kind k, Condition c, std::string_view t) : kind_(k), code_(c), text_(t) {}
    Kind kind_;
    Condition code_;
    std::string text_;
};

[[noreturn]] inline void raise_condition(Condition c, std::string_view argument = {}) {
    throw EarlyEnd::condition(c, argument);
}
[[noreturn]] inline void raise_stop(std::string_view message) { throw EarlyEnd::stop(message); }

}  // namespace talpo
