// The compiled attribute file: the model laid out flat. A header of four 16-bit words, every
// field_attr (34 bytes) followed by its range_items (22 bytes each) in ascending field number,
// the table of field_count + 1 32-bit slots, then every text with its NUL in the walker's
// order. One walker serves the sizing pass and both writing passes, so the sizes in the header
// always agree with what is written.
#pragma once

#include "compiler/model.h"
#include "support/host.h"

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t field_attr_bytes = 34;
inline constexpr std::size_t range_item_bytes = 22;
inline constexpr uint32_t largest_output = 65535;

// The shape of a block write: bytes, size, count (always 1), stream; the count handled.
using block_write = std::size_t (*)(const void* data, std::size_t size, std::size_t count,
                                    host::stream* s);

// The sizing pass's counters of record bytes and text bytes. Wider than the header's 16-bit
// words, so that a compile too large for them is seen before anything is written.
extern uint32_t fixed_bytes;
extern uint32_t text_bytes;
// The compiled attribute file being written.
extern host::stream* afa_stream;

// Visits every record and text in file order; either callback may be null. A callback that
// does not return 1 raises "An error occurred while writing the compiled output file".
void walk_attrs(block_write record, block_write text);
std::size_t add_fixed(const void* data, std::size_t size, std::size_t count, host::stream* s);
std::size_t add_text(const void* data, std::size_t size, std::size_t count, host::stream* s);

// The sizing pass: sets fixed_bytes and text_bytes and returns the number of bytes that
// follow the header.
uint32_t size_attrs();
// Writes the header, the records, the table and the texts to afa_stream, after size_attrs.
// Any write that fails raises the write diagnostic.
void write_attrs();

// The byte layouts of a record and an item in the file.
void encode_field_attr(const field_attr& a, uint8_t (&out)[field_attr_bytes]);
void encode_range_item(const range_item& r, uint8_t (&out)[range_item_bytes]);
