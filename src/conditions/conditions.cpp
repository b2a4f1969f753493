/*
 * Turns a Condition into its printed code and its message text by way of two constant tables. The
 * group's enum value indexes the names, while texts are found by a linear search with a shared
 * fallback. Results are a small value or a view of a literal, so nothing is allocated and a
 * returned text stays valid for the whole run.
 */
#include "conditions/conditions.h"

namespace talpo {

namespace {

// In the order of ConditionGroup.
constexpr char group_names[][2] = {
    {'C', 'P'}, {'E', 'X'}, {'F', 'M'}, {'I', 'O'}, {'K', 'O'}, {'L', 'I'},
    {'M', 'O'}, {'M', 'S'}, {'P', 'C'}, {'S', 'S'}, {'S', 'V'},
};

struct TextEntry {
    Condition condition;
    std::string_view text;
};

// Order is free here, since the lookup compares whole conditions. A "%s" is returned unfilled;
// putting the argument in is left to the caller.
constexpr TextEntry texts[] = {
    {CP_01, "fault in the program: memory access violation, illegal instruction or floating-point stack"},
    {IO_07, "invalid character or number in the input"},
    {IO_09, "file operation failed: %s"},
    {IO_11, "a number was expected, but the input holds a logical, character or complex value"},
    {IO_12, "more than one record written to an internal record"},
    {IO_16, "read after the end of the input"},
    {IO_24, "channel number greater than 999"},
    {IO_26, "negative channel number"},
    {IO_30, "read or write not allowed on this channel (the file is read-only or write-only)"},
    {IO_37, "integer value out of range in the input"},
    {IO_38, "real value out of range in the input"},
    {KO_01, "floating-point division by zero"},
    {KO_02, "floating-point overflow"},
    {KO_04, "integer division by zero"},
    {KO_05, "interrupted by the user"},
    {KO_06, "floating-point value too large for an integer"},
    {LI_01, "logarithm of a negative number"},
    {LI_03, "square root of a negative number"},
};

constexpr std::string_view generic_text = "run-time error";

}  // namespace

ConditionCode condition_code(Condition c) {
    // The enum value is the index, so a group added to ConditionGroup needs its name at the same
    // position.
    const char* name = group_names[static_cast<int>(c.group)];
    ConditionCode code{{name[0], name[1], '-'}, 3};
    // number is a uint8_t, at most 255, so three digits after the three leading characters just
    // fill the six places, with no terminating null.
    if (c.number >= 100) code.chars[code.length++] = static_cast<char>('0' + c.number / 100);
    // The remainder drops the hundreds: 9 gives "09" and 100 gives "100".
    code.chars[code.length++] = static_cast<char>('0' + c.number / 10 % 10);
    code.chars[code.length++] = static_cast<char>('0' + c.number % 10);
    return code;
}

std::string_view condition_text(Condition c) {
    for (const TextEntry& e : texts)
        if (e.condition == c) return e.text;
    return generic_text;
}

}  // namespace talpo
