// Value texts for an attribute source: the literal, or the literal and offset, that attrcomp
// turns back into the very bytes of a value slot, in the field's own terms. Every text is
// converted with attrcomp's own converters before it is given out.
#pragma once

#include "tools/afadecode.h"

#include <cstdint>
#include <optional>
#include <string>

namespace afasource {

// A text for the source, or why no text gives the value.
struct written {
    std::optional<std::string> text;
    std::string why; // when there is no text
};

// The value of an accepted-value item: a single literal that nothing may follow.
written item_value(const afa::slot& s, int16_t type, char date_order);
// What stands between the parentheses of a literal default: "literal" or "literal, offset".
written literal_default(const afa::slot& s, int16_t type, char date_order);
// What follows the word of a default that is not a literal (the slot holds the offset
// alone): "" or ", offset".
written offset_clause(const afa::slot& s, int16_t type);

} // namespace afasource
