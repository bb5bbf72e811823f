// Reads a compiled attribute file back into its parts, following the file's own order: the
// table says which fields have a record, the records follow in ascending field number, the
// items of a record as long as the links are non-zero, and the texts in the writer's order.
// Every byte with a fixed meaning is checked too: pad bytes, kinds, the "not" flag, pointers
// that must be zero or non-zero, the bytes of a value slot beyond its type's binary form.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace afa {

using slot = std::array<uint8_t, 8>;

struct item {
    uint8_t kind;
    slot low, high;
    uint32_t next;
    std::optional<std::string> text; // an 's' item's accepted text
};

struct record {
    int16_t field;
    uint8_t dflt_kind;
    slot dflt_value;
    uint8_t negated;
    uint32_t ranges;
    int16_t dflt_field;
    uint32_t error_ptr, name_ptr, fyi_ptr, help_ptr;
    std::vector<item> items;
    std::optional<std::string> dflt_name, dflt_text, error_msg, fyi_msg, help_msg;
};

struct file {
    uint16_t total, fixed, field_count, record_count;
    std::vector<uint32_t> table; // field_count + 1 slots
    std::vector<record> records; // ascending field number
};

// The first way in which the bytes do not form a compiled file, and where.
struct problem {
    std::size_t offset;
    std::string what;
};

// field_types[f] is the type code of field f (index 0 unused); its size must be the
// dictionary's field count + 1 (at most 32768), and record_count the dictionary's record
// count. Returns the file, or nothing with *why filled in.
std::optional<file> decode(std::string_view bytes, const std::vector<int16_t>& field_types,
                           int16_t record_count, problem* why);

// Little-endian readers of a value slot.
int16_t slot_i16(const slot& s);
int32_t slot_i32(const slot& s);
double slot_double(const slot& s);
uint32_t slot_u32(const slot& s);

} // namespace afa
