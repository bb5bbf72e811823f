/*
 * Parses a signed decimal prefix in one pass, gathering the digits unsigned and applying the sign
 * last.
 */
#include "launcher/selector.h"

namespace redirx {

int16_t read_selector(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint16_t value = 0;
    // Each step is cut to 16 bits, so long digit strings cannot overflow: 100000 leaves 34464,
    // returned as -31072.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(text[i] - '0'));
    if (negative) value = static_cast<uint16_t>(0u - value);
    return static_cast<int16_t>(value);
}

} // namespace redirx
