// Field names: rlfname reads a name slot through the slot stream; getfnum looks a name up
// in the field-name index. The first lookup in a record type reads the slots of its fields
// once and keeps a fingerprint of each; a candidate is confirmed on its slot in the file.
#include "dictionary/dictionary_state.h"
#include "dictionary/fingerprint.h"
#include "support/bytes.h"
#include "support/exit.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace dict;

namespace {

// The slot stream's buffer, the module's own; it outlives every stream. It holds the slots of
// about 370 fields, so that the slots of a record type are mostly read in one piece.
char slot_buffer[16384];

// trimlen of a name slot.
int slot_length(const char* slot) {
#if defined(__SSE2__)
    // A bit for each byte that is neither a blank nor a NUL, from three loads of 16 bytes, the
    // last one overlapping the second: its first four bytes are the second one's last four.
    static_assert(layout::field_slot_size > 32 && layout::field_slot_size <= 48);
    constexpr int last = layout::field_slot_size - 16;
    auto kept = [](const char* at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i dropped = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                             _mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
        return static_cast<uint64_t>(~_mm_movemask_epi8(dropped) & 0xFFFF);
    };
    const uint64_t bits =
        kept(slot) | kept(slot + 16) << 16 | kept(slot + last) >> (32 - last) << 32;
    return 64 - std::countl_zero(bits);
#else
    // The blank or NUL tail is mostly whole words of either.
    int n = layout::field_slot_size;
    for (uint64_t w; n >= 8; n -= 8) {
        std::memcpy(&w, slot + n - 8, 8);
        if (w != 0x2020202020202020u && w != 0) break;
    }
    return trimlen(slot, n);
#endif
}

// The slot stream, opened when its entry is no longer in the registry.
host::stream* slot_stream() {
    if (host::stream* s = registered_stream(db.slot_entry)) return s;
    host::stream* s = open_db_stream();
    if (!s) {
        host::printf(host::std_err(), "rlfname - unable to open %s\n", db.db_name);
        pexit(1);
    }
    host::setbuf(s, slot_buffer, sizeof slot_buffer);
    db.slot_entry = registration_of(host::fileno(s));
    return s;
}

// Whether getfnum compares the name of field f when it looks in record type r: a field of r
// that is not of type 100.
bool getfnum_compares(int32_t f, int16_t r) {
    const field_entry& e = db.field_table[f];
    return e.type != 100 && e.rec == r;
}

// The first lookup in record type r: one sequential read of the slots of its fields. The slot
// stream is opened only when r has a field that getfnum compares; a slot that the file does
// not hold whole ends the read, and that field becomes the first the index does not hold.
void index_record(int16_t r) {
    record_lookup& look = db.lookups[r];
    look.indexed = 1;
    const field_range range = db.field_ranges[r];
    int32_t first = range.first, last = range.last;
    while (first <= last && !getfnum_compares(first, r))
        ++first;
    if (first > last) return;
    while (!getfnum_compares(last, r))
        --last;
    host::stream* s = slot_stream();
    if (db.P == 0) locnames();

    // The slots one after the other, as many at a time as the stream's buffer holds whole; one
    // that the buffer's end cuts in two is put together in part.
    if (host::fseek(s, layout::field_slot(db.P, first), 0) != 0)
        look.damaged = static_cast<int16_t>(first);
    constexpr auto slot_size = static_cast<std::size_t>(layout::field_slot_size);
    auto index_slot = [&](int32_t f, const char* slot) {
        if (getfnum_compares(f, r))
            db.field_print[f] = block_print(slot, static_cast<std::size_t>(slot_length(slot)));
    };
    for (int32_t f = first; !look.damaged && f <= last;) {
        const char* run = nullptr;
        std::size_t whole = host::ahead(s, &run) / slot_size;
        if (whole > static_cast<std::size_t>(last - f + 1))
            whole = static_cast<std::size_t>(last - f + 1);
        if (whole > 0) {
            for (std::size_t i = 0; i < whole; ++i)
                index_slot(f + static_cast<int32_t>(i), run + slot_size * i);
            host::skip(s, slot_size * whole);
            f += static_cast<int32_t>(whole);
            continue;
        }
        char part[slot_size];
        if (host::fread(part, 1, slot_size, s) == slot_size) {
            index_slot(f++, part);
            continue;
        }
        for (int32_t g = f; g <= last && !look.damaged; ++g)
            if (getfnum_compares(g, r)) look.damaged = static_cast<int16_t>(g);
    }
    const int32_t held = look.damaged ? look.damaged - 1 : last;
    for (int32_t g = held; g >= first; --g) {
        if (!getfnum_compares(g, r)) continue;
        const uint32_t c = chain_of(db.field_print[g], static_cast<uint32_t>(r), db.field_mask);
        db.field_next[g] = db.field_heads[c];
        db.field_heads[c] = static_cast<int16_t>(g);
    }
}

// Whether the slot of field f, one that the index holds, holds the name: compared where the
// slot stream's buffer holds the slot, or else read through rlfname.
bool slot_holds(int16_t f, const char* name, std::size_t len) {
    const char* slot = nullptr;
    host::stream* s = registered_stream(db.slot_entry);
    if (s && host::fseek(s, layout::field_slot(db.P, f), 0) == 0 &&
        host::ahead(s, &slot) >= static_cast<std::size_t>(layout::field_slot_size))
        return same_name(slot, static_cast<std::size_t>(slot_length(slot)), name, len);
    char read[layout::field_slot_size + 1];
    const int16_t n = rlfname(f, read);
    return same_name(read, static_cast<std::size_t>(n), name, len);
}

// getfnum as a plain scan of the slots from..to, for the fields the index does not hold.
int16_t scan_fields(const char* name, std::size_t len, int16_t r, int32_t from, int32_t to) {
    char slot[layout::field_slot_size + 1];
    for (int32_t f = from; f <= to; ++f) {
        if (!getfnum_compares(f, r)) continue;
        int16_t n = rlfname(static_cast<int16_t>(f), slot);
        if (same_name(slot, static_cast<std::size_t>(n), name, len)) return static_cast<int16_t>(f);
    }
    return -1;
}

} // namespace

int16_t rlfname(int16_t f, char* buffer) {
    buffer[0] = '\0';
    if (!valid_field(f)) return 0;
    host::stream* s = slot_stream();
    if (db.P == 0) locnames();
    const int32_t pos = layout::field_slot(db.P, f);
    std::size_t got = 0;
    if (host::fseek(s, pos, 0) == 0) got = host::fread(buffer, 1, layout::field_slot_size, s);
    if (got < static_cast<std::size_t>(layout::field_slot_size))
        fail("%s: name slot of field %d at byte %ld ends after %ld of %ld bytes.", db.db_name, f,
             static_cast<long>(pos), static_cast<long>(got),
             static_cast<long>(layout::field_slot_size));
    int n = slot_length(buffer);
    buffer[n] = '\0';
    return static_cast<int16_t>(n);
}

int16_t getfnum(const char* name, int16_t r) {
    if (!valid_record(r) || !db.field_ranges) return -1;
    const field_range range = db.field_ranges[r];
    if (range.first == 0) return -1;
    const record_lookup& look = db.lookups[r];
    if (!look.indexed) index_record(r);

    // The candidates in ascending field number; the first whose slot holds the name wins.
    std::size_t len;
    const uint32_t print = text_print(name, len);
    if (len <= static_cast<std::size_t>(layout::field_slot_size)) {
        for (int16_t f = db.field_heads[chain_of(print, static_cast<uint32_t>(r), db.field_mask)];
             f; f = db.field_next[f])
            if (db.field_print[f] == print && db.field_table[f].rec == r &&
                slot_holds(f, name, len))
                return f;
    }
    // A plain scan would go on into the slots the file does not hold whole, and end there.
    return look.damaged ? scan_fields(name, len, r, look.damaged, range.last) : -1;
}
