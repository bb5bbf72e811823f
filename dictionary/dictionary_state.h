// The dictionary module's state and what its files share: dictionary.cpp (loading and the
// accessors), dictionary_files.cpp ("field.idx" and "upasswd"), record_names.cpp (the RN
// index), field_names.cpp (the field-name index) and fingerprint.cpp. Nothing outside
// dictionary/ includes it.
#pragma once

#include "dictionary/dictionary.h"
#include "dictionary/fingerprint.h"
#include "dictionary/layout.h"
#include "support/errlog.h"
#include "support/files.h"
#include "support/host.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dict {

inline constexpr const char* dbpath = "$DBPATH:";
inline constexpr const char* no_memory = "Insufficient memory for data dictionary";

// How far the lookups in one record type have read its name slots.
struct record_lookup {
    int16_t indexed; // 1 once the fingerprints of its fields are known
    // The first field whose slot the file does not hold whole; 0 when every slot was read.
    // The index holds the fields before it only.
    int16_t damaged;
};

struct dictionary_state {
    int16_t record_count = 0;
    int16_t field_count = 0;
    int16_t aux_count = 0;
    // The block that the tables of the load, from field_table to rn_heads, are cut from.
    char* tables = nullptr;
    field_entry* field_table = nullptr;
    field_range* field_ranges = nullptr;
    // Region 3 as read; nothing here consults it.
    unsigned char* record_arrays = nullptr;
    unsigned char* aux_table = nullptr;
    char date_type[2] = {'A', 'M'};
    char db_name[path_buffer_size] = {};
    int16_t db_handle = -1;
    // Each file is used and closed only while the registry still holds the entry it was
    // opened with: the program exit closes them all (the streams freed) without telling this
    // module, and the numbers may have been given to other files since. The slot stream and
    // the RN stream are those of their entries (registered_stream).
    registered_handle db_entry;
    registered_handle slot_entry;
    registered_handle rn_entry;
    int32_t P = 0;
    int32_t Q = 0;
    int16_t* user_record = nullptr; // F + 1
    int16_t* second_mark = nullptr; // F + 1
    int16_t* first_mark = nullptr;  // R + 1
    layout::index_header index_header = {};
    int16_t* index_words = nullptr; // key list, btmapp[0..B], tail list
    int32_t* index_longs = nullptr;
    int16_t* index_counts = nullptr; // R + 1

    // The field-name index: a fingerprint per field, chained by buckets of fingerprint and
    // record type. A chain holds the fields of one record type in ascending order.
    uint32_t* field_print = nullptr; // F + 1
    int16_t* field_next = nullptr;   // F + 1; 0 ends a chain
    int16_t* field_heads = nullptr;  // field_mask + 1 chains
    uint32_t field_mask = 0;
    record_lookup* lookups = nullptr; // R + 1

    // The RN index: the first rn_names names of the RN area, at most R of them.
    uint32_t* rn_print = nullptr; // R + 1
    // R + 2: where name k begins in the RN area; entry rn_names + 1 is where the part of
    // the area that the index does not hold begins.
    int16_t* rn_begin = nullptr;
    int16_t* rn_next = nullptr;  // R + 1
    int16_t* rn_heads = nullptr; // rn_mask + 1 chains
    uint32_t rn_mask = 0;
    int16_t rn_names = 0;
    bool rn_indexed = false;
    int32_t rn_held = 0; // bytes of the RN area that its first reading got
    // SF and SR, read by the first getrnum or rlrname.
    bool rn_sizes_read = false;
    int16_t rn_sf = 0;
    int16_t rn_sr = 0;
};

extern dictionary_state db;

// Ends the program through dbherr with the formatted notes.
[[noreturn]] __attribute__((format(printf, 1, 2))) void fail(const char* format, ...);

// A zeroed table of entries items; without memory the program ends through dbherr.
template <typename T>
T* table(int32_t entries) {
    void* block = host::allocate(static_cast<std::size_t>(entries) * sizeof(T));
    if (!block) dbherr(no_memory);
    return static_cast<T*>(block);
}

inline bool valid_field(int32_t f) {
    return f >= 1 && f <= db.field_count;
}
inline bool valid_record(int32_t r) {
    return r >= 1 && r <= db.record_count;
}

// Another opening of the database file for reading, or null.
host::stream* open_db_stream();

// Whether the n bytes at a and b are the same. Names are mostly short: up to 16 bytes they
// are compared as two words that overlap, or two halves, or the first, middle and last bytes.
inline bool same_bytes(const char* a, const char* b, std::size_t n) {
    using name_words::half_at, name_words::word_at;
    if (n > 16) return std::memcmp(a, b, n) == 0;
    if (n >= 8) return word_at(a) == word_at(b) && word_at(a + n - 8) == word_at(b + n - 8);
    if (n >= 4) return half_at(a) == half_at(b) && half_at(a + n - 4) == half_at(b + n - 4);
    return n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
}

inline bool same_name(const char* a, std::size_t a_len, const char* wanted,
                      std::size_t wanted_len) {
    return wanted_len == a_len && same_bytes(a, wanted, a_len);
}

// The fingerprint of a name, through the test seam when one is set.
inline uint32_t fingerprint(const char* name, std::size_t n) {
    return fingerprint_seam ? fingerprint_seam(name, n) : name_fingerprint(name, n);
}
// The same of the first n bytes of a block of at least 8.
inline uint32_t block_print(const char* block, std::size_t n) {
    return fingerprint_seam ? fingerprint_seam(block, n) : block_fingerprint(block, n);
}
// The same of a NUL-terminated name, whose length goes to length.
inline uint32_t text_print(const char* name, std::size_t& length) {
    if (!fingerprint_seam) return text_fingerprint(name, length);
    length = std::strlen(name);
    return fingerprint_seam(name, length);
}

// The smallest power of two that is at least n (and at least 1).
inline int32_t chains_for(int32_t n) {
    int32_t c = 1;
    while (c < n)
        c *= 2;
    return c;
}

// The chain of a fingerprint among those of one record type (salt). The fingerprint's bits
// are spread well already, its low ones too.
inline uint32_t chain_of(uint32_t print, uint32_t salt, uint32_t mask) {
    return (print ^ salt * 0x9E3779B1u) & mask;
}

// The optional files, read by opendb after the dictionary is loaded.
void read_upasswd();
void read_index();

} // namespace dict
