// The compiled attributes in memory: one slot per dictionary field in the state's attr_table,
// and for each field named by a field statement its field_attr with a chain of range_items.
// Everything comes from the compile arena, zero-filled, and lives as long as the state.
#pragma once

#include "support/values.h"

#include <cstdint>

// Default kinds.
inline constexpr uint8_t dflt_none = 0;
inline constexpr uint8_t dflt_today = 1;
inline constexpr uint8_t dflt_dollar_name = 2;
inline constexpr uint8_t dflt_hour = 3;
inline constexpr uint8_t dflt_literal = 4;
inline constexpr uint8_t dflt_unique = 5;
inline constexpr uint8_t dflt_field_value = 6;

// Item kinds: the characters that write them; "<=" and ">=" are the sums of their two
// characters' codes.
inline constexpr uint8_t item_value = '=';
inline constexpr uint8_t item_range = '-';
inline constexpr uint8_t item_below = '<';
inline constexpr uint8_t item_above = '>';
inline constexpr uint8_t item_at_most = '<' + '=';
inline constexpr uint8_t item_at_least = '>' + '=';
inline constexpr uint8_t item_text = 's';

struct range_item {
    uint8_t kind;
    value_slot low;
    value_slot high;
    const char* text; // an accepted text ('s'); the file has its address in high
    range_item* next;
};

struct field_attr {
    uint8_t dflt_kind;
    value_slot dflt_value;
    const char*
        dflt_text; // a string field's quoted default; the file has its address in dflt_value
    uint8_t negated;
    range_item* ranges;
    range_item* ranges_tail; // the last item of the chain, so that appending costs nothing
    int16_t dflt_field;
    const char* error_msg;
    const char* dflt_name;
    const char* fyi_msg;
    const char* help_msg;
};

struct scan_state;

// Creates the state's attr_table, field_count + 1 slots, every slot empty: false when there is
// no memory for it (the diagnostic reported).
[[nodiscard]] bool create_attr_table(scan_state& ss);
// A new zero-filled item appended at the tail of the field's chain; null when there is no
// memory for it (the diagnostic reported).
[[nodiscard]] range_item* add_range_item(scan_state& ss, field_attr& attr);
