// The compiled attribute file: the model laid out flat. A header of four 16-bit words, every
// field_attr (34 bytes) followed by its range_items (22 bytes each) in ascending field number,
// the table of field_count + 1 32-bit slots, then every text with its NUL in the walker's
// order. One walker serves the sizing pass and both writing passes, so the sizes in the header
// always agree with what is written.
#pragma once

#include "compiler/model.h"

#include <cstddef>
#include <cstdint>

struct scan_state;

inline constexpr std::size_t field_attr_bytes = 34;
inline constexpr std::size_t range_item_bytes = 22;
inline constexpr uint32_t largest_output = 65535;

// The sizing pass: sets fixed_bytes and text_bytes and returns the number of bytes that
// follow the header.
uint32_t size_attrs(scan_state& ss);
// Writes the header, the records, the table and the texts to the state's afa_stream, after
// size_attrs: false, with the write diagnostic reported, when a write fails.
[[nodiscard]] bool write_attrs(scan_state& ss);

// The byte layouts of a record and an item in the file: field_attr_bytes and
// range_item_bytes at out.
void encode_field_attr(const field_attr& a, uint8_t* out);
void encode_range_item(const range_item& r, uint8_t* out);
