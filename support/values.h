// Field values: the binary form of each field type code in an 8-byte value slot, and the
// conversion of text into it. Conversions return the position in the text where the value
// ended (the first character not taken), or null when the text is not a value of the type.
#pragma once

#include <array>
#include <cstdint>

// Field type codes.
inline constexpr int16_t type_short = 1;
inline constexpr int16_t type_long = 2;
inline constexpr int16_t type_date = 3;
inline constexpr int16_t type_amount = 4;
inline constexpr int16_t type_string = 5;
inline constexpr int16_t type_big_amount = 6;
inline constexpr int16_t type_time = 7;
inline constexpr int16_t type_float = 8;

// A value in its binary form, little-endian; bytes the value does not fill stay as they were.
using value_slot = std::array<uint8_t, 8>;

// The binary forms, read from and written into the slot's first bytes, little-endian.
int16_t slot_i16(const value_slot& slot);
int32_t slot_i32(const value_slot& slot);
double slot_double(const value_slot& slot);
void set_i16(value_slot& slot, int16_t v);
void set_i32(value_slot& slot, int32_t v);
void set_double(value_slot& slot, double v);

// What numscan found: start is null when the text does not begin like a number.
struct number_scan {
    const char* start;
    int int_digits;
    int decimals; // -1 without a decimal point
    const char* end;
};

number_scan numscan(const char* text);

// date_order is the first byte of the dictionary's date_type (see dates.h).
const char* cvtval(const char* text, value_slot& slot, int16_t type, char date_order);
const char* cvtshort(const char* text, value_slot& slot);
const char* cvtlong(const char* text, value_slot& slot);
const char* cvtamt(const char* text, value_slot& slot);
const char* cvtbigamt(const char* text, value_slot& slot);
const char* cvtflt(const char* text, value_slot& slot);
const char* cvttime(const char* text, value_slot& slot);

// Moves the value by offset in the type's own units: days, minutes, hundredths, units. 16- and
// 32-bit values wrap; a time's hh:mm becomes minutes and back. False, the slot untouched, for a
// type that takes no offset.
[[nodiscard]] bool add_offset(value_slot& slot, int16_t type, int32_t offset);

// The zero value of the type: the null date for dates, eight zero bytes otherwise.
void nullval(value_slot& slot, int16_t type);
