// The optional files beside the database file: the user file "upasswd" and the indexed
// fields index "field.idx", both read and checked once by opendb.
#include "dictionary/dictionary_state.h"
#include "support/errlog.h"
#include "support/files.h"

#include <cstdio>

using namespace dict;

namespace {

// The "field.idx" stream's buffer, the module's own; it outlives every stream.
char index_buffer[512];

constexpr const char* index_unreadable =
    "Unable to read field.idx: the (B-tree) indexed fields index.";
constexpr const char* index_invalid = "The (B-tree) indexed fields index, field.idx, is invalid.";
constexpr const char* index_notes = "file: $DBPATH/field.idx.";

// A part of "field.idx" that cannot be read whole: the caller's log record, then the end.
[[noreturn]] void fail_index_unreadable(const char* caller, int16_t status) {
    logerr(caller, "fread", status, static_cast<int16_t>(host::error_number()), index_notes);
    dbherr(index_unreadable);
}

void rifihdr(host::stream* s) {
    unsigned char header[layout::index_header_size];
    if (host::fread(header, layout::index_header_size, 1, s) != 1)
        fail_index_unreadable("rifihdr", 0);
    db.index_header = layout::decode_index_header(header);
}

// Allocates count items of size bytes (2 or 4) and reads them; they are decoded into the
// table. A negative count, like a short read, means the file cannot be read.
template <typename T>
void ifimlrd(host::stream* s, int32_t count, bool readable, T*& items) {
    constexpr std::size_t size = sizeof(T);
    const auto status = static_cast<int16_t>(count); // the count as the 16-bit word it was
    if (!readable || count < 0) fail_index_unreadable("ifimlrd", status);
    items = table<T>(count);
    unsigned char chunk[sizeof index_buffer];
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
        if (got < static_cast<std::size_t>(want)) fail_index_unreadable("ifimlrd", status);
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

} // namespace

namespace dict {

void read_upasswd() {
    int16_t handle = phopen(dbpath, "upasswd", host::acc_rdwr, OPN_BINARY);
    if (handle < 0) return;
    unsigned char record[layout::upasswd_record_size];
    int16_t n = 0;
    while (host::read_full(handle, record, layout::upasswd_record_size) ==
           layout::upasswd_record_size) {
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

} // namespace dict
