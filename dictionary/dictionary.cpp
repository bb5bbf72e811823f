#include "dictionary/dictionary.h"

#include "dictionary/fingerprint.h"
#include "dictionary/layout.h"
#include "support/bytes.h"
#include "support/errlog.h"
#include "support/exit.h"
#include "support/files.h"
#include "support/host.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

constexpr const char* dbpath = "$DBPATH:";
constexpr std::size_t stream_buffer_size = 512;
// A name from an attribute source holds at most 255 characters; a longer RN name never
// matches, so this much is enough to collect one.
constexpr int rn_name_cap = 256;
constexpr std::size_t db_name_max = 13;

constexpr const char* no_memory = "Insufficient memory for data dictionary";
constexpr const char* index_unreadable =
    "Unable to read field.idx: the (B-tree) indexed fields index.";
constexpr const char* index_invalid = "The (B-tree) indexed fields index, field.idx, is invalid.";
constexpr const char* index_notes = "file: $DBPATH/field.idx.";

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
    // module, and the numbers may have been given to other files since.
    registered_handle db_entry;
    host::stream* slot_stream = nullptr;
    registered_handle slot_entry;
    host::stream* rn_stream = nullptr;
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
    int16_t rn_sf = 0; // SF and SR the RN index was read with
    int16_t rn_sr = 0;
    int16_t rn_seen_sf = -1; // SF and SR of the last reading of the RN area
    int16_t rn_seen_sr = -1;
};

dictionary_state db;
// The slot stream's and the "field.idx" stream's buffers; they outlive every stream.
char slot_buffer[stream_buffer_size];
char index_buffer[stream_buffer_size];

[[noreturn]] __attribute__((format(printf, 1, 2))) void fail(const char* format, ...) {
    char notes[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(notes, sizeof notes, format, args);
    va_end(args);
    dbherr(notes);
}

template <typename T>
T* table(int32_t entries) {
    void* block = host::allocate(static_cast<std::size_t>(entries) * sizeof(T));
    if (!block) dbherr(no_memory);
    return static_cast<T*>(block);
}

// Reads until n bytes have arrived or the file ends; the count that arrived.
long read_some(int16_t handle, void* buf, long n) {
    long got = 0;
    while (got < n) {
        long k =
            host::read(handle, static_cast<char*>(buf) + got, static_cast<std::size_t>(n - got));
        if (k <= 0) break;
        got += k;
    }
    return got;
}

// Reads from pos on until n bytes have arrived or the file ends, without moving the handle.
long read_at(int16_t handle, int32_t pos, void* buf, long n) {
    long got = 0;
    while (got < n) {
        long k = host::read_at(handle, pos + got, static_cast<char*>(buf) + got,
                               static_cast<std::size_t>(n - got));
        if (k <= 0) break;
        got += k;
    }
    return got;
}

uint32_t fingerprint(const char* name, std::size_t n) {
    return fingerprint_seam ? fingerprint_seam(name, n) : name_fingerprint(name, n);
}

// The smallest power of two that is at least n (and at least 1).
int32_t chains_for(int32_t n) {
    int32_t c = 1;
    while (c < n)
        c *= 2;
    return c;
}

// The chain of a fingerprint among those of one record type (salt), the bits mixed so that
// fingerprints that differ only in their high bits still spread.
uint32_t chain_of(uint32_t print, uint32_t salt, uint32_t mask) {
    uint32_t h = print ^ salt * 0x9E3779B1u;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h & mask;
}

bool valid_field(int32_t f) {
    return f >= 1 && f <= db.field_count;
}
bool valid_record(int32_t r) {
    return r >= 1 && r <= db.record_count;
}

void load_dictionary() {
    unsigned char header[layout::header_size];
    long got = read_at(db.db_handle, 0, header, layout::header_size);
    if (got < layout::header_size)
        fail("%s: header at byte 0 ends after %ld of %ld bytes.", db.db_name, got,
             static_cast<long>(layout::header_size));
    layout::counts c = layout::decode_header(header);
    if (c.records < 0 || c.fields < 0 || c.aux < 0)
        fail("%s: negative count in header: record_count = %d, field_count = %d, "
             "aux_count = %d.",
             db.db_name, c.records, c.fields, c.aux);
    const int32_t R = c.records, F = c.fields, A = c.aux;
    db.record_count = c.records;
    db.field_count = c.fields;
    db.aux_count = c.aux;

    db.user_record = table<int16_t>(F + 1);
    db.second_mark = table<int16_t>(F + 1);
    db.first_mark = table<int16_t>(R + 1);
    db.record_arrays = table<unsigned char>(layout::record_arrays_size(R));
    db.aux_table = table<unsigned char>(layout::aux_table_size(A));
    db.field_table = table<field_entry>(F + 1);

    // The three parts of region 3 are read one after the other, without seeks between.
    const int32_t start = layout::tables_offset(R);
    const long size = layout::tables_size(R, A, F);
    long done = 0;
    auto short_tables = [&] {
        fail("%s: binary tables at byte %ld end after %ld of %ld bytes.", db.db_name,
             static_cast<long>(start), done, size);
    };
    auto read_part = [&](unsigned char* block, long n) {
        long part = read_some(db.db_handle, block, n);
        done += part;
        if (part < n) short_tables();
    };
    if (host::seek(db.db_handle, start, 0) < 0) short_tables();
    read_part(db.record_arrays, layout::record_arrays_size(R));
    read_part(db.aux_table, layout::aux_table_size(A));
    constexpr int32_t per_chunk = 341; // entries per read, within 4 KiB
    unsigned char chunk[layout::field_entry_size * per_chunk];
    for (int32_t f = 0; f <= F;) {
        int32_t n = F + 1 - f < per_chunk ? F + 1 - f : per_chunk;
        read_part(chunk, layout::field_entry_size * n);
        for (int32_t i = 0; i < n; ++i, ++f)
            db.field_table[f] = layout::decode_field_entry(chunk + layout::field_entry_size * i);
    }

    db.field_ranges = table<field_range>(R + 1);
    for (int32_t f = 1; f <= F; ++f) {
        int16_t r = db.field_table[f].rec;
        if (!valid_record(r)) continue; // such a field is never matched
        if (db.field_ranges[r].first == 0) db.field_ranges[r].first = static_cast<int16_t>(f);
        db.field_ranges[r].last = static_cast<int16_t>(f);
    }

    const int32_t field_chains = chains_for(F + 1), rn_chains = chains_for(R + 1);
    db.field_print = table<uint32_t>(F + 1);
    db.field_next = table<int16_t>(F + 1);
    db.field_heads = table<int16_t>(field_chains);
    db.field_mask = static_cast<uint32_t>(field_chains - 1);
    db.lookups = table<record_lookup>(R + 1);
    db.rn_print = table<uint32_t>(R + 1);
    db.rn_begin = table<int16_t>(R + 2);
    db.rn_next = table<int16_t>(R + 1);
    db.rn_heads = table<int16_t>(rn_chains);
    db.rn_mask = static_cast<uint32_t>(rn_chains - 1);
}

void read_upasswd() {
    int16_t handle = phopen(dbpath, "upasswd", host::acc_rdwr, OPN_BINARY);
    if (handle < 0) return;
    unsigned char record[layout::upasswd_record_size];
    int16_t n = 0;
    while (read_some(handle, record, layout::upasswd_record_size) == layout::upasswd_record_size) {
        n = static_cast<int16_t>(n + 1); // the record number is a 16-bit count
        layout::upasswd_entry e = layout::decode_upasswd(record);
        if (!valid_field(e.field)) continue;
        if (e.first_mark) {
            db.user_record[e.field] = n;
            int16_t r = db.field_table[e.field].rec;
            if (valid_record(r)) db.first_mark[r] = 1;
        }
        if (e.second_mark) db.second_mark[e.field] = 1;
    }
    xclose(handle);
}

[[noreturn]] void index_short(const char* caller, int16_t status) {
    logerr(caller, "fread", status, static_cast<int16_t>(host::error_number()), index_notes);
    dbherr(index_unreadable);
}

void rifihdr(host::stream* s) {
    unsigned char header[layout::index_header_size];
    if (host::fread(header, layout::index_header_size, 1, s) != 1) index_short("rifihdr", 0);
    db.index_header = layout::decode_index_header(header);
}

// Allocates count items of size bytes (2 or 4) and reads them; they are decoded into the
// table. A negative count, like a short read, means the file cannot be read.
template <typename T>
void ifimlrd(host::stream* s, int32_t count, bool readable, T*& items) {
    constexpr std::size_t size = sizeof(T);
    const auto status = static_cast<int16_t>(count); // the count as the 16-bit word it was
    if (!readable || count < 0) index_short("ifimlrd", status);
    items = table<T>(count);
    unsigned char chunk[stream_buffer_size];
    for (int32_t i = 0; i < count;) {
        int32_t want = count - i < static_cast<int32_t>(sizeof chunk / size)
                           ? count - i
                           : static_cast<int32_t>(sizeof chunk / size);
        std::size_t got = host::fread(chunk, size, static_cast<std::size_t>(want), s);
        for (std::size_t k = 0; k < got; ++k, ++i) {
            if constexpr (size == 2)
                items[i] = layout::word_at(chunk + 2 * k);
            else
                items[i] = layout::long_at(chunk + 4 * k);
        }
        if (got < static_cast<std::size_t>(want)) index_short("ifimlrd", status);
    }
}

void recbtcnt() {
    const layout::index_header& h = db.index_header;
    if (h.status == 0) return;
    db.index_counts = table<int16_t>(db.record_count + 1);
    const int16_t* btmapp = db.index_words + h.key_words;
    for (int i = 1; i <= h.btmap_count; ++i) {
        int16_t p = btmapp[i];
        if (p == -1) continue;
        // Key-list positions count from 0; map entry p names the word at index p + 1.
        bool inside = p >= 0 && p + 1 < h.key_words;
        int32_t fld = 0;
        if (inside) {
            int16_t w = db.index_words[p + 1];
            fld = w < 0 ? -static_cast<int32_t>(w) : w;
        }
        if (!inside || !valid_field(fld)) {
            char notes[96];
            std::snprintf(notes, sizeof notes, "btmpndx = %d, btmapp[btmpndx] = %d, fld = %d.", i,
                          p, static_cast<int>(fld));
            logerr("recbtcnt", "", h.status, h.btmap_count, notes);
            dbherr(index_invalid);
        }
        int16_t r = db.field_table[fld].rec;
        if (valid_record(r)) ++db.index_counts[r];
    }
}

void read_index() {
    db.index_header = {};
    host::stream* s = pfopen(dbpath, "field.idx", "r", OPN_BINARY);
    if (!s) return;
    host::setbuf(s, index_buffer, sizeof index_buffer);
    rifihdr(s);
    const layout::index_header& h = db.index_header;
    if (h.status == 0) {
        xfclose(s);
        db.index_header = {};
        return;
    }
    ifimlrd(s, int32_t{h.key_words} + h.btmap_count + h.tail_words + 1,
            h.key_words >= 0 && h.btmap_count >= 0 && h.tail_words >= 0, db.index_words);
    ifimlrd(s, h.long_count, true, db.index_longs);
    xfclose(s);
    recbtcnt();
}

host::stream* open_db_stream() {
    return pfopen(dbpath, db.db_name, "r", OPN_BINARY);
}

bool same_name(const char* a, std::size_t a_len, const char* wanted, std::size_t wanted_len) {
    return wanted_len == a_len && std::memcmp(a, wanted, a_len) == 0;
}

// ---- the RN index -------------------------------------------------------------------------

[[noreturn]] void rn_end() {
    dbherr("getrnum: unexpected EOF on RN file");
}

// Puts the RN stream at byte at of the RN area.
void seek_rn(int16_t sf, int32_t at) {
    if (host::fseek(db.rn_stream, layout::rn_area(db.Q, sf) + at, 0) != 0) rn_end();
}

// Reads the RN area once, from its start: the fingerprints and starts of its first R names.
// What follows them (names beyond the record count, a name that the area or the file cuts
// short) is left to rn_scan_rest, so that the end of the file is met only by a lookup that
// has to read that far.
void index_rn(int16_t sf, int16_t sr) {
    db.rn_indexed = true;
    db.rn_sf = sf;
    db.rn_sr = sr;
    db.rn_names = 0;
    std::memset(db.rn_heads, 0, sizeof(int16_t) * (db.rn_mask + 1));
    seek_rn(sf, 0);
    char chunk[stream_buffer_size];
    char current[rn_name_cap];
    int32_t pos = 0, start = 0;
    int len = 0;
    while (pos < sr && db.rn_names < db.record_count) {
        const auto want = static_cast<std::size_t>(
            sr - pos < static_cast<int32_t>(sizeof chunk) ? sr - pos : sizeof chunk);
        const std::size_t got = host::fread(chunk, 1, want, db.rn_stream);
        for (std::size_t i = 0; i < got && db.rn_names < db.record_count; ++i) {
            ++pos;
            if (chunk[i] != 0) {
                if (len < rn_name_cap) current[len] = chunk[i];
                ++len;
                continue;
            }
            const int16_t k = ++db.rn_names;
            db.rn_begin[k] = static_cast<int16_t>(start);
            // A name too long to collect never matches; it gets no fingerprint.
            db.rn_print[k] =
                len < rn_name_cap ? fingerprint(current, static_cast<std::size_t>(len)) : 0;
            start = pos;
            len = 0;
        }
        if (got < want) break;
    }
    db.rn_begin[db.rn_names + 1] = static_cast<int16_t>(start);
    for (int16_t k = db.rn_names; k >= 1; --k) {
        if (db.rn_begin[k + 1] - db.rn_begin[k] - 1 >= rn_name_cap) continue;
        const uint32_t c = chain_of(db.rn_print[k], 0, db.rn_mask);
        db.rn_next[k] = db.rn_heads[c];
        db.rn_heads[c] = k;
    }
}

int32_t rn_length(int16_t k) {
    return db.rn_begin[k + 1] - db.rn_begin[k] - 1;
}

// Whether RN name k, whose fingerprint and length are the wanted name's, is that name.
bool rn_confirm(int16_t k, const char* name, std::size_t len) {
    char stored[rn_name_cap];
    seek_rn(db.rn_sf, db.rn_begin[k]);
    if (host::fread(stored, 1, len, db.rn_stream) != len) rn_end();
    return std::memcmp(stored, name, len) == 0;
}

// The names the index does not hold, read byte by byte as far as the area goes.
int16_t rn_scan_rest(const char* name, std::size_t name_len) {
    const int32_t from = db.rn_begin[db.rn_names + 1];
    if (from >= db.rn_sr) return 0;
    seek_rn(db.rn_sf, from);
    char current[rn_name_cap];
    int len = 0; // bytes of the current name, also past what current holds
    auto count = static_cast<int16_t>(db.rn_names + 1);
    for (int32_t i = from; i < db.rn_sr; ++i) {
        int c = host::getc(db.rn_stream);
        if (c == host::end_of_input) rn_end();
        if (c != 0) {
            if (len < rn_name_cap) current[len] = static_cast<char>(c);
            ++len;
            continue;
        }
        if (len < rn_name_cap && same_name(current, static_cast<std::size_t>(len), name, name_len))
            return count;
        len = 0;
        ++count;
    }
    return 0;
}

// ---- the field-name index ------------------------------------------------------------------

// trimlen of a name slot: the blank or NUL tail is mostly whole words of either.
int slot_length(const char* slot) {
    int n = layout::field_slot_size;
    for (uint64_t w; n >= 8; n -= 8) {
        std::memcpy(&w, slot + n - 8, 8);
        if (w != 0x2020202020202020u && w != 0) break;
    }
    return trimlen(slot, n);
}

void open_slot_stream() {
    host::stream* s = open_db_stream();
    if (!s) {
        host::printf(host::std_err(), "rlfname - unable to open %s\n", db.db_name);
        pexit(1);
    }
    host::setbuf(s, slot_buffer, sizeof slot_buffer);
    db.slot_stream = s;
    db.slot_entry = registration_of(host::fileno(s));
}

bool slot_stream_open() {
    if (db.slot_stream && !still_registered(db.slot_entry)) db.slot_stream = nullptr;
    return db.slot_stream != nullptr;
}

// Whether getfnum compares the name of field f when it looks in record type r.
bool compared(int32_t f, int16_t r) {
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
    int32_t first = 0, last = 0;
    for (int32_t f = range.first; f <= range.last; ++f)
        if (compared(f, r)) {
            if (first == 0) first = f;
            last = f;
        }
    if (first == 0) return;
    if (!slot_stream_open()) open_slot_stream();
    if (db.P == 0) locnames();

    constexpr int32_t per_chunk = 93; // slots per read, within 4 KiB
    char chunk[layout::field_slot_size * per_chunk];
    int32_t f = first;
    if (host::fseek(db.slot_stream, layout::field_slot(db.P, first), 0) != 0)
        look.damaged = static_cast<int16_t>(first);
    while (!look.damaged && f <= last) {
        const int32_t n = last - f + 1 < per_chunk ? last - f + 1 : per_chunk;
        const std::size_t got = host::fread(
            chunk, 1, static_cast<std::size_t>(layout::field_slot_size * n), db.slot_stream);
        const auto whole = static_cast<int32_t>(got / layout::field_slot_size);
        for (int32_t i = 0; i < whole; ++i) {
            const char* slot = chunk + layout::field_slot_size * i;
            if (compared(f + i, r))
                db.field_print[f + i] =
                    fingerprint(slot, static_cast<std::size_t>(slot_length(slot)));
        }
        if (whole < n) {
            for (int32_t g = f + whole; g <= last && !look.damaged; ++g)
                if (compared(g, r)) look.damaged = static_cast<int16_t>(g);
        }
        f += n;
    }
    const int32_t held = look.damaged ? look.damaged - 1 : last;
    for (int32_t g = held; g >= first; --g) {
        if (!compared(g, r)) continue;
        const uint32_t c = chain_of(db.field_print[g], static_cast<uint32_t>(r), db.field_mask);
        db.field_next[g] = db.field_heads[c];
        db.field_heads[c] = static_cast<int16_t>(g);
    }
}

// getfnum as a plain scan of the slots from..to, for the fields the index does not hold.
int16_t scan_fields(const char* name, std::size_t len, int16_t r, int32_t from, int32_t to) {
    char slot[layout::field_slot_size + 1];
    for (int32_t f = from; f <= to; ++f) {
        if (!compared(f, r)) continue;
        int16_t n = rlfname(static_cast<int16_t>(f), slot);
        if (same_name(slot, static_cast<std::size_t>(n), name, len)) return static_cast<int16_t>(f);
    }
    return -1;
}

// Reads SF (into sf) and SR afresh, opens the RN stream on first use and seeks it to the RN
// area; the size of the area, SR. caller names the lookup in the messages.
int16_t rn_start(const char* caller, int16_t& sf) {
    if (db.Q == 0) locnames();
    if (!still_registered(db.db_entry))
        fail("%s: unable to open data base file %s", caller, db.db_name);
    unsigned char words[4];
    long got = read_at(db.db_handle, db.Q, words, 4);
    if (got < 4)
        fail("%s: name-string header at byte %ld ends after %ld of 4 bytes.", db.db_name,
             static_cast<long>(db.Q), got);
    sf = layout::word_at(words);
    const int16_t sr = layout::word_at(words + 2);
    if (sf < 0 || sr < 0)
        fail("%s: negative name-string size at byte %ld: SF = %d, SR = %d.", db.db_name,
             static_cast<long>(db.Q), sf, sr);

    if (db.rn_stream && !still_registered(db.rn_entry)) db.rn_stream = nullptr;
    if (!db.rn_stream) {
        db.rn_stream = open_db_stream();
        if (!db.rn_stream) fail("%s: unable to open data base file %s", caller, db.db_name);
        db.rn_entry = registration_of(host::fileno(db.rn_stream));
    }
    // Other sizes mean another file: the bytes read ahead may be the old one's.
    if (sf != db.rn_seen_sf || sr != db.rn_seen_sr) host::forget_read_ahead(db.rn_stream);
    db.rn_seen_sf = sf;
    db.rn_seen_sr = sr;
    if (host::fseek(db.rn_stream, layout::rn_area(db.Q, sf), 0) != 0)
        fail("%s: unexpected EOF on RN file", caller);
    return sr;
}

} // namespace

uint32_t (*fingerprint_seam)(const char* name, std::size_t n) = nullptr;

uint32_t name_fingerprint(const char* name, std::size_t n) {
    uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < n; ++i)
        h = (h ^ static_cast<unsigned char>(name[i])) * 16777619u;
    return h;
}

void opendb(const char* name, uint16_t /*flags*/) {
    closedb();

    const char* dt = host::getenv("DATETP");
    if (dt) {
        db.date_type[0] = dt[0];
        db.date_type[1] = dt[0] ? dt[1] : '\0';
    }

    const char* v = host::getenv("DBNAME");
    if (v && *v) {
        if (std::strlen(v) > db_name_max) fail("Invalid data base name : %s", name);
        std::strcpy(db.db_name, v);
        // The name must not reach into another directory, with either separator.
        if (std::strchr(v, '\\') || std::strchr(v, '/'))
            fail("Invalid data base name : %s", db.db_name);
    } else {
        // A name too long for a path cannot be opened anywhere.
        if (std::strlen(name) >= sizeof db.db_name)
            fail("Unable to open data base file : %s", name);
        std::strcpy(db.db_name, name);
    }

    db.db_handle = phopen(dbpath, db.db_name, host::acc_rdwr, OPN_BINARY);
    if (db.db_handle < 0) fail("Unable to open data base file : %s", db.db_name);
    db.db_entry = registration_of(db.db_handle);

    load_dictionary();
    read_upasswd();
    read_index();
}

void locnames() {
    db.P = layout::name_slots_header(db.record_count, db.field_count, db.aux_count);
    db.Q = layout::name_strings_header(db.P, db.record_count, db.field_count);
}

int16_t getrnum(const char* name) {
    int16_t sf = 0;
    const int16_t sr = rn_start("getrnum", sf);
    if (!db.rn_indexed || sf != db.rn_sf || sr != db.rn_sr) index_rn(sf, sr);

    const std::size_t len = std::strlen(name);
    if (len < static_cast<std::size_t>(rn_name_cap)) {
        const uint32_t print = fingerprint(name, len);
        for (int16_t k = db.rn_heads[chain_of(print, 0, db.rn_mask)]; k; k = db.rn_next[k])
            if (db.rn_print[k] == print && rn_length(k) == static_cast<int32_t>(len) &&
                rn_confirm(k, name, len))
                return k;
    }
    return rn_scan_rest(name, len);
}

int16_t rlrname(int16_t r, char* buffer, int16_t size) {
    if (size > 0) buffer[0] = '\0';
    if (r < 1) return -1;
    int16_t sf = 0;
    const int16_t sr = rn_start("rlrname", sf);
    int len = 0;
    int16_t count = 1;
    for (int i = 0; i < sr; ++i) {
        int c = host::getc(db.rn_stream);
        if (c == host::end_of_input) dbherr("rlrname: unexpected EOF on RN file");
        if (count != r) {
            if (c == 0) ++count;
            continue;
        }
        if (c == 0) return static_cast<int16_t>(len);
        if (len + 1 < size) {
            buffer[len] = static_cast<char>(c);
            buffer[len + 1] = '\0';
        }
        ++len; // sr is below 32768, so a length fits
    }
    return -1;
}

int16_t rlfname(int16_t f, char* buffer) {
    buffer[0] = '\0';
    if (!valid_field(f)) return 0;
    if (!slot_stream_open()) open_slot_stream();
    if (db.P == 0) locnames();
    const int32_t pos = layout::field_slot(db.P, f);
    std::size_t got = 0;
    if (host::fseek(db.slot_stream, pos, 0) == 0)
        got = host::fread(buffer, 1, layout::field_slot_size, db.slot_stream);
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
    const std::size_t len = std::strlen(name);
    if (len <= static_cast<std::size_t>(layout::field_slot_size)) {
        const uint32_t print = fingerprint(name, len);
        char slot[layout::field_slot_size + 1];
        for (int16_t f = db.field_heads[chain_of(print, static_cast<uint32_t>(r), db.field_mask)];
             f; f = db.field_next[f]) {
            if (db.field_print[f] != print || db.field_table[f].rec != r) continue;
            int16_t n = rlfname(f, slot);
            if (same_name(slot, static_cast<std::size_t>(n), name, len)) return f;
        }
    }
    // A plain scan would go on into the slots the file does not hold whole, and end there.
    return look.damaged ? scan_fields(name, len, r, look.damaged, range.last) : -1;
}

int16_t record_count() {
    return db.record_count;
}
int16_t field_count() {
    return db.field_count;
}
const field_entry* field_table() {
    return db.field_table;
}
const field_range* field_ranges() {
    return db.field_ranges;
}
const char* date_type() {
    return db.date_type;
}

int16_t user_record(int16_t f) {
    return valid_field(f) && db.user_record ? db.user_record[f] : 0;
}
int16_t second_mark(int16_t f) {
    return valid_field(f) && db.second_mark ? db.second_mark[f] : 0;
}
int16_t first_mark(int16_t r) {
    return valid_record(r) && db.first_mark ? db.first_mark[r] : 0;
}
int16_t index_count(int16_t r) {
    return valid_record(r) && db.index_counts ? db.index_counts[r] : 0;
}

void closedb() {
    for (const registered_handle& r : {db.db_entry, db.slot_entry, db.rn_entry})
        if (still_registered(r)) xclose(r.handle);
    for (void* block : {static_cast<void*>(db.field_table), static_cast<void*>(db.field_ranges),
                        static_cast<void*>(db.record_arrays), static_cast<void*>(db.aux_table),
                        static_cast<void*>(db.user_record), static_cast<void*>(db.second_mark),
                        static_cast<void*>(db.first_mark), static_cast<void*>(db.index_words),
                        static_cast<void*>(db.index_longs), static_cast<void*>(db.index_counts),
                        static_cast<void*>(db.field_print), static_cast<void*>(db.field_next),
                        static_cast<void*>(db.field_heads), static_cast<void*>(db.lookups),
                        static_cast<void*>(db.rn_print), static_cast<void*>(db.rn_begin),
                        static_cast<void*>(db.rn_next), static_cast<void*>(db.rn_heads)})
        host::release(block);
    db = dictionary_state{};
}
