// The compiled attributes in memory: one slot per dictionary field in attr_table, and for
// each field named by a field statement its field_attr with a chain of range_items.
// Everything is allocated through compile_alloc, zero-filled, and never freed while the
// program runs.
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

// field_count + 1 slots; slot n holds field n's record once a field statement named it.
extern field_attr** attr_table;

// Creates attr_table with every slot empty.
void create_attr_table();
// A new zero-filled item appended at the tail of the field's chain.
range_item* add_range_item(field_attr& attr);
