// Writes an attribute source back from a decoded compiled file: the source that attrcomp,
// given the same data dictionary and date order, compiles into the same bytes. The pointer
// values of the file are the addresses of attrcomp's blocks in the order the source made
// them, so the statements come in that order: the field statements by the addresses of
// their records, a record-type statement wherever the record type changes, each field's
// message statements after it by the addresses of their texts.
#pragma once

#include "tools/afadecode.h"
#include "tools/afaview.h"

#include <cstdint>
#include <optional>
#include <string>

namespace afasource {

// What keeps a source from writing a field.
enum class cause {
    name,   // a record-type, field or referenced name the parser cannot reach
    text,   // a text the scanner cannot read back as it is
    value,  // a value no literal (and offset) gives
    damage, // something no compile writes
};

struct refusal {
    int16_t field;
    enum cause cause;
    std::string reason;
};

struct outcome {
    std::string source; // DOS text: every line ends in CR LF; empty when refused
    std::optional<refusal> refused;
};

// f as afa::decode gave it for the field types of d: no field it names, nor any field a
// default refers to, is then of type 100.
outcome source_of(const afa::file& f, const afaview::dictionary_info& d);

// "field 7 (order.at): " and the reason.
std::string describe(const refusal& r, const afaview::dictionary_info& d);

} // namespace afasource
