// Record-type names: getrnum through the RN index, rlrname by a scan of the RN area in the
// file. The first getrnum reads the RN area into memory once and indexes a fingerprint and
// the start of each of its first R names; a candidate is confirmed byte for byte. The
// database file does not change while the program runs.
#include "dictionary/dictionary_state.h"
#include "dictionary/fingerprint.h"
#include "support/errlog.h"

#include <cstdint>

using namespace dict;

namespace {

// A name from an attribute source holds at most 255 characters; a longer RN name never
// matches, so this much is enough to collect one.
constexpr int rn_name_cap = 256;

[[noreturn]] void fail_rn_eof() {
    dbherr("getrnum: unexpected EOF on RN file");
}

// The RN area as the first getrnum read it, db.rn_held bytes. Its size is a 16-bit count, so
// this holds all of it; the module's own, so that no allocation can fail between a lookup and
// its answer.
char rn_text[INT16_MAX];

// Reads the RN area once, from its start, and indexes its first R names: a fingerprint and
// the start of each. What follows them (names beyond the record count, a name that the file
// cuts short) is left to rn_scan_rest, so that the end of the file is met only by a lookup
// that has to read that far.
void index_rn(host::stream* rn_stream) {
    db.rn_indexed = true;
    db.rn_held = static_cast<int32_t>(
        host::fread(rn_text, 1, static_cast<std::size_t>(db.rn_sr), rn_stream));
    int32_t start = 0;
    for (int32_t pos = 0; pos < db.rn_held && db.rn_names < db.record_count; ++pos) {
        if (rn_text[pos] != 0) continue;
        const int16_t k = ++db.rn_names;
        const int32_t len = pos - start;
        db.rn_begin[k] = static_cast<int16_t>(start);
        // A name longer than any wanted one never matches; it gets no fingerprint.
        db.rn_print[k] =
            len < rn_name_cap ? fingerprint(rn_text + start, static_cast<std::size_t>(len)) : 0;
        start = pos + 1;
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

// The names the index does not hold, as far as the area goes: the number of the first that is
// the name, or 0. An area that the file cuts short ends the program when the scan gets there.
int16_t rn_scan_rest(const char* name, std::size_t name_len) {
    int32_t start = db.rn_begin[db.rn_names + 1];
    auto count = static_cast<int16_t>(db.rn_names + 1);
    for (int32_t pos = start; pos < db.rn_held; ++pos) {
        if (rn_text[pos] != 0) continue;
        const int32_t len = pos - start;
        if (len < rn_name_cap &&
            same_name(rn_text + start, static_cast<std::size_t>(len), name, name_len))
            return count;
        start = pos + 1;
        ++count;
    }
    if (db.rn_held < db.rn_sr) fail_rn_eof();
    return 0;
}

// Puts the RN stream at the start of the RN area, opening it on first use. SF and SR are read
// by the first lookup only: the database file does not change while the program runs.
// caller names the lookup in the messages. The RN stream.
host::stream* rn_start(const char* caller) {
    if (db.Q == 0) locnames();
    if (!db.rn_sizes_read) {
        if (!still_registered(db.db_entry))
            fail("%s: unable to open data base file %s", caller, db.db_name);
        unsigned char words[4];
        long got = host::read_full_at(db.db_handle, db.Q, words, 4);
        if (got < 4)
            fail("%s: name-string header at byte %ld ends after %ld of 4 bytes.", db.db_name,
                 static_cast<long>(db.Q), got);
        const int16_t sf = layout::word_at(words), sr = layout::word_at(words + 2);
        if (sf < 0 || sr < 0)
            fail("%s: negative name-string size at byte %ld: SF = %d, SR = %d.", db.db_name,
                 static_cast<long>(db.Q), sf, sr);
        db.rn_sf = sf;
        db.rn_sr = sr;
        db.rn_sizes_read = true;
    }
    host::stream* s = registered_stream(db.rn_entry);
    if (!s) {
        s = open_db_stream();
        if (!s) fail("%s: unable to open data base file %s", caller, db.db_name);
        db.rn_entry = registration_of(host::fileno(s));
    }
    if (host::fseek(s, layout::rn_area(db.Q, db.rn_sf), 0) != 0)
        fail("%s: unexpected EOF on RN file", caller);
    return s;
}

} // namespace

int16_t getrnum(const char* name) {
    if (!db.rn_indexed) {
        index_rn(rn_start("getrnum"));
    }

    std::size_t len;
    const uint32_t print = text_print(name, len);
    if (len < static_cast<std::size_t>(rn_name_cap)) {
        for (int16_t k = db.rn_heads[chain_of(print, 0, db.rn_mask)]; k; k = db.rn_next[k])
            if (db.rn_print[k] == print && rn_length(k) == static_cast<int32_t>(len) &&
                same_bytes(rn_text + db.rn_begin[k], name, len))
                return k;
    }
    return rn_scan_rest(name, len);
}

int16_t rlrname(int16_t r, char* buffer, int16_t size) {
    if (size > 0) buffer[0] = '\0';
    if (r < 1) return -1;
    host::stream* rn_stream = rn_start("rlrname");
    const int16_t sr = db.rn_sr;
    int len = 0;
    int16_t count = 1;
    for (int i = 0; i < sr; ++i) {
        int c = host::getc(rn_stream);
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
