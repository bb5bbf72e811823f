// Opening the dictionary: the database file, its counts and tables, then the optional files;
// the accessors of what was loaded; closing it again.
#include "dictionary/dictionary.h"

#include "dictionary/dictionary_state.h"
#include "support/errlog.h"
#include "support/files.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace dict {

dictionary_state db;

void fail(const char* format, ...) {
    char notes[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(notes, sizeof notes, format, args);
    va_end(args);
    dbherr(notes);
}

host::stream* open_db_stream() {
    return pfopen(dbpath, db.db_name, "r", OPN_BINARY);
}

} // namespace dict

using namespace dict;

namespace {

constexpr std::size_t db_name_max = 13;

// The tables that loading makes are cut one after the other from one zero-filled block: a
// block this large comes from the system already zero, and a page of it costs nothing until
// it is written (the marks of "upasswd", for one, stay untouched without that file).
class table_cuts {
  public:
    // Over base, or, with null, only counting the bytes that the tables take.
    explicit table_cuts(char* base) : base_(base) {}
    template <typename T>
    void cut(T*& table, int32_t entries) {
        const std::size_t at = used_;
        used_ += (static_cast<std::size_t>(entries) * sizeof(T) + 7) / 8 * 8;
        if (base_) table = reinterpret_cast<T*>(base_ + at);
    }
    int32_t used() const { return static_cast<int32_t>(used_); }

  private:
    char* base_;
    std::size_t used_ = 0;
};

void cut_tables(table_cuts& cuts, int32_t R, int32_t F, int32_t A, int32_t field_chains,
                int32_t rn_chains) {
    cuts.cut(db.user_record, F + 1);
    cuts.cut(db.second_mark, F + 1);
    cuts.cut(db.first_mark, R + 1);
    cuts.cut(db.record_arrays, layout::record_arrays_size(R));
    cuts.cut(db.aux_table, layout::aux_table_size(A));
    cuts.cut(db.field_table, F + 1);
    cuts.cut(db.field_ranges, R + 1);
    cuts.cut(db.field_print, F + 1);
    cuts.cut(db.field_next, F + 1);
    cuts.cut(db.field_heads, field_chains);
    cuts.cut(db.lookups, R + 1);
    cuts.cut(db.rn_print, R + 1);
    cuts.cut(db.rn_begin, R + 2);
    cuts.cut(db.rn_next, R + 1);
    cuts.cut(db.rn_heads, rn_chains);
}

void load_dictionary() {
    unsigned char header[layout::header_size];
    long got = host::read_full_at(db.db_handle, 0, header, layout::header_size);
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

    const int32_t field_chains = chains_for(F + 1), rn_chains = chains_for(R + 1);
    table_cuts sizes(nullptr);
    cut_tables(sizes, R, F, A, field_chains, rn_chains);
    db.tables = table<char>(sizes.used());
    table_cuts cuts(db.tables);
    cut_tables(cuts, R, F, A, field_chains, rn_chains);
    db.field_mask = static_cast<uint32_t>(field_chains - 1);
    db.rn_mask = static_cast<uint32_t>(rn_chains - 1);

    // The three parts of region 3 are read one after the other, without seeks between.
    const int32_t start = layout::tables_offset(R);
    const long size = layout::tables_size(R, A, F);
    long done = 0;
    auto short_tables = [&] {
        fail("%s: binary tables at byte %ld end after %ld of %ld bytes.", db.db_name,
             static_cast<long>(start), done, size);
    };
    auto read_part = [&](unsigned char* block, long n) {
        long part = host::read_full(db.db_handle, block, n);
        done += part;
        if (part < n) short_tables();
    };
    if (host::seek(db.db_handle, start, 0) < 0) short_tables();
    read_part(db.record_arrays, layout::record_arrays_size(R));
    read_part(db.aux_table, layout::aux_table_size(A));
    // The field table is read into its place and decoded there, entry by entry: an entry in
    // memory is as long as in the file.
    static_assert(sizeof(field_entry) == layout::field_entry_size);
    auto* entries = reinterpret_cast<unsigned char*>(db.field_table);
    read_part(entries, layout::field_entry_size * (F + 1));
    for (int32_t f = 0; f <= F; ++f)
        db.field_table[f] = layout::decode_field_entry(entries + layout::field_entry_size * f);

    for (int32_t f = 1; f <= F; ++f) {
        int16_t r = db.field_table[f].rec;
        if (!valid_record(r)) continue; // such a field is never matched
        if (db.field_ranges[r].first == 0) db.field_ranges[r].first = static_cast<int16_t>(f);
        db.field_ranges[r].last = static_cast<int16_t>(f);
    }
}

} // namespace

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
    for (void* block : {static_cast<void*>(db.tables), static_cast<void*>(db.index_words),
                        static_cast<void*>(db.index_longs), static_cast<void*>(db.index_counts)})
        host::release(block);
    db = dictionary_state{};
}
