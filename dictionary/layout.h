// Byte layouts of the dictionary files: the regions of the database file, the header of
// "field.idx" and the 51-byte records of "upasswd". Everything is decoded word by word from
// little-endian bytes; positions are 32-bit byte offsets from the start of a file.
#pragma once

#include "dictionary/dictionary.h"

#include <cstdint>

namespace layout {

inline constexpr int32_t header_size = 376;
inline constexpr int32_t record_entry_size = 66;
inline constexpr int32_t field_entry_size = 12;
inline constexpr int32_t aux_entry_size = 12;
inline constexpr int32_t field_slot_size = 44;
inline constexpr int32_t record_slot_size = 16;
inline constexpr int32_t index_header_size = 12;
inline constexpr int32_t upasswd_record_size = 51;

int16_t word_at(const unsigned char* p);
int32_t long_at(const unsigned char* p);

// The three counts of the header; the other header bytes carry nothing we use.
struct counts {
    int16_t records; // R
    int16_t fields;  // F
    int16_t aux;     // A
};
counts decode_header(const unsigned char* header);

field_entry decode_field_entry(const unsigned char* p);

// Region 3: the per-record arrays (R + 1, R + 1 and R + 2 words), the auxiliary table
// (A + 1 entries) and the field table (F + 1 entries), end to end after the record entries.
inline int32_t tables_offset(int32_t r) {
    return header_size + record_entry_size * r;
}
inline int32_t record_arrays_size(int32_t r) {
    return 6 * r + 8;
}
inline int32_t aux_table_size(int32_t a) {
    return aux_entry_size * (a + 1);
}
inline int32_t field_table_size(int32_t f) {
    return field_entry_size * (f + 1);
}
inline int32_t tables_size(int32_t r, int32_t a, int32_t f) {
    return record_arrays_size(r) + aux_table_size(a) + field_table_size(f);
}
// P, the name-slot header, follows region 3; Q, the name-string header, follows the slots.
inline int32_t name_slots_header(int32_t r, int32_t f, int32_t a) {
    return tables_offset(r) + tables_size(r, a, f);
}
inline int32_t name_strings_header(int32_t p, int32_t r, int32_t f) {
    return p + 4 + field_slot_size * f + record_slot_size * r;
}
inline int32_t field_slot(int32_t p, int32_t f) {
    return p + 4 + field_slot_size * (f - 1);
}
// The record-name area follows the SF bytes of field strings.
inline int32_t rn_area(int32_t q, int32_t sf) {
    return q + 4 + sf;
}

struct index_header {
    int16_t status;      // 0: no indexes, nothing follows that is read
    int16_t key_words;   // K
    int16_t btmap_count; // B
    int16_t tail_words;  // X
    int16_t long_count;  // L
    int16_t unused;
};
index_header decode_index_header(const unsigned char* p);

// One "upasswd" record: the field number written in decimal from byte 0 (leading blanks
// skipped), a first mark at byte 5 and a second at byte 28 (anything but a blank marks).
struct upasswd_entry {
    int32_t field; // -1 when byte 0 holds no number or one too large for a field number
    bool first_mark;
    bool second_mark;
};
upasswd_entry decode_upasswd(const unsigned char* record);

} // namespace layout
