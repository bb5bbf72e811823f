// Shows a decoded compiled attribute file and the data dictionary it belongs to, as readable
// text or as JSON whose keys always come in the same order, so that two files can be
// compared line by line. Values are shown in their field's own terms.
#pragma once

#include "tools/afadecode.h"

#include <cstdint>
#include <string>
#include <vector>

namespace afaview {

// What the dictionary says about one field.
struct field_info {
    int16_t rec = 0;
    int16_t len = 0;
    int16_t type = 0;
    std::string name;
};

struct dictionary_info {
    std::vector<std::string> records; // records[r] names record type r; entry 0 unused
    std::vector<field_info> fields;   // fields[f] describes field f; entry 0 unused
    char date_order = 'A';            // the first byte of DATETP: 'E', 'I' or month first
};

// The type codes of the fields, as afa::decode takes them.
std::vector<int16_t> field_types(const dictionary_info& d);

// "long numeric", "date", ...; "never matched" for 100 and "type N" for codes without a name.
std::string type_name(int16_t type);

// A value slot in the field's terms: a date in the date order with a four-digit year, or *;
// an amount with two decimals; a time as hh:mm; a float in its shortest exact form; a number
// as written. Codes without a meaning show the eight bytes in hex.
std::string value_text(const afa::slot& s, int16_t type, char date_order);
// The offset held by the slot of a default that is not a literal, with its sign: days for a
// date, hh:mm for a time, two decimals for amounts; empty when the slot is zero.
std::string offset_text(const afa::slot& s, int16_t type);

// A text in single quotes as a source would write it: a backslash before a quote or a
// backslash; control bytes and bytes from 0x80 as \xNN.
std::string quoted(const std::string& text);
// A JSON string; bytes from 0x80 stand for the characters U+0080 to U+00FF.
std::string json_string(const std::string& text);

std::string dump_text(const afa::file& f, const dictionary_info& d);
std::string dump_json(const afa::file& f, const dictionary_info& d);
// The record types with their fields: number, name, type and length.
std::string dictionary_text(const dictionary_info& d);
std::string dictionary_json(const dictionary_info& d);

} // namespace afaview
