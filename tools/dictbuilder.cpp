/*
 * Assembles the dictionary files in memory, little-endian and block after block, then writes them
 * to disk. The blocks of database_bytes must keep the order and sizes from which layout_of
 * computes its offsets, so a change in one needs the same change in the other. files_of picks the
 * files a description asks for and write_files stores them, while truncated and with_word return
 * altered copies of finished bytes.
 */
#include "tools/dictbuilder.h"

#include <fstream>
#include <stdexcept>

namespace dictbuild {

namespace {

// Bytes the reader never looks at: a recognisable filler, so that a read from a wrong offset
// shows up as nonsense rather than as plausible zeros.
constexpr char filler = '\xEE';

// Keeps the low 16 bits, low byte first: 300 becomes 2C 01 and -2 becomes FE FF. Counts have to
// fit in a word.
void put_word(std::string& out, int32_t value) {
    auto v = static_cast<uint16_t>(value);
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void put_long(std::string& out, int32_t value) {
    auto v = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// The name in a slot of width bytes, blank-padded; a longer name is cut.
void put_slot(std::string& out, const std::string& name, std::size_t width) {
    std::string slot = name.substr(0, width);
    slot.resize(width, ' ');
    out += slot;
}

// Bytes needed for the values of the non-blank slots, each with a NUL.
int32_t slot_values_size(const std::vector<std::string>& names, std::size_t width) {
    int32_t total = 0;
    for (const auto& name : names) {
        // Cut as in put_slot, then trimmed: "city" counts 5, a blank name 0, and 50 letters at
        // width 44 count 45.
        std::string value = name.substr(0, width);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\0'))
            value.pop_back();
        if (!value.empty()) total += static_cast<int32_t>(value.size()) + 1;
    }
    return total;
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state, so this check covers it too.
    if (!out) throw std::runtime_error("cannot write " + path);
}

} // namespace

layout layout_of(int16_t records, int16_t fields, int16_t aux) {
    const int32_t r = records, f = fields, a = aux;
    layout l{};
    // With 2 records, 5 fields and no auxiliary entries, tables is 508, field_table 540, P 612 and
    // Q 868.
    const int32_t tables = 376 + 66 * r;
    l.field_table = tables + 2 * (r + 1) + 2 * (r + 1) + 2 * (r + 2) + 12 * (a + 1);
    l.P = l.field_table + 12 * (f + 1);
    l.Q = l.P + 4 + 44 * f + 16 * r;
    return l;
}

std::string database_bytes(const description& d) {
    const auto R = static_cast<int32_t>(d.records.size());
    const auto F = static_cast<int32_t>(d.fields.size());
    std::string out;
    // Header: word 0 unused, then R, F and A.
    put_word(out, 0);
    put_word(out, R);
    put_word(out, F);
    put_word(out, d.aux_count);
    out.resize(376, '\0');
    // Record entries, then the per-record arrays and the auxiliary table.
    out.append(static_cast<std::size_t>(66 * R), filler);
    // The three per-record arrays of layout_of in one run: 2(R+1) + 2(R+1) + 2(R+2) bytes.
    out.append(static_cast<std::size_t>(6 * R + 8), filler);
    out.append(static_cast<std::size_t>(12 * (d.aux_count + 1)), filler);
    // field_table: entry 0 describes no field.
    out.append(12, filler);
    // Twelve bytes per field, with rec at byte 0, len at 4 and type at 6.
    for (const auto& f : d.fields) {
        put_word(out, f.rec);
        put_word(out, 0);
        put_word(out, f.len);
        put_word(out, f.type);
        put_word(out, 0);
        put_word(out, 0);
    }
    std::vector<std::string> field_names;
    for (const auto& f : d.fields)
        field_names.push_back(f.name);
    put_word(out, slot_values_size(field_names, 44));
    put_word(out, slot_values_size(d.records, 16));
    for (const auto& name : field_names)
        put_slot(out, name, 44);
    for (const auto& name : d.records)
        put_slot(out, name, 16);
    std::string field_strings, rn_area;
    // Unlike the slots, these strings are not cut. An empty one still adds its NUL, so five empty
    // strings make 5 bytes.
    for (const auto& name : d.field_strings ? *d.field_strings : field_names)
        field_strings += name + '\0';
    for (const auto& name : d.records)
        rn_area += name + '\0';
    // Both sizes come before the strings, because the record names are found by skipping the first
    // size from Q + 4.
    put_word(out, static_cast<int32_t>(field_strings.size()));
    put_word(out, static_cast<int32_t>(rn_area.size()));
    out += field_strings;
    out += rn_area;
    return out;
}

std::string index_bytes(const index_file& x) {
    std::string out;
    put_word(out, x.status);
    put_word(out, static_cast<int32_t>(x.keys.size()));
    // Leaves out the unused element 0, so B + 1 words follow for btmapp.
    put_word(out, static_cast<int32_t>(x.btmapp.size()));
    put_word(out, static_cast<int32_t>(x.tail.size()));
    put_word(out, static_cast<int32_t>(x.longs.size()));
    put_word(out, 0);
    for (int16_t w : x.keys)
        put_word(out, w);
    put_word(out, 0); // btmapp[0], unused
    for (int16_t w : x.btmapp)
        put_word(out, w);
    for (int16_t w : x.tail)
        put_word(out, w);
    for (int32_t v : x.longs)
        put_long(out, v);
    return out;
}

std::string upasswd_record(int16_t field, bool first_mark, bool second_mark) {
    std::string record(51, ' ');
    std::string number = std::to_string(field);
    // Replaces as many blanks as there are digits, so the length stays 51. Numbers up to 32767
    // have five digits and stop short of the mark at byte 5.
    record.replace(0, number.size(), number);
    if (first_mark) record[5] = '*';
    if (second_mark) record[28] = '*';
    return record;
}

std::string upasswd_bytes(const std::vector<std::string>& records) {
    std::string out;
    // No separator is added, so records can be found by position only if each has 51 bytes.
    for (const auto& r : records)
        out += r;
    return out;
}

std::vector<named_file> files_of(const description& d, const std::string& db_name) {
    // An optional part that is set but empty still yields a file; one not set yields none.
    std::vector<named_file> files{{db_name, database_bytes(d)}};
    if (d.index) files.push_back({"field.idx", index_bytes(*d.index)});
    if (d.upasswd) files.push_back({"upasswd", upasswd_bytes(*d.upasswd)});
    return files;
}

// The directory must exist. A file already there is overwritten, but one that the description
// leaves out is not removed.
void write_files(const description& d, const std::string& dir, const std::string& db_name) {
    for (const named_file& f : files_of(d, db_name))
        write_bytes(dir + "/" + f.name, f.bytes);
}

std::string truncated(std::string bytes, std::size_t n) {
    // An n at or past the end changes nothing, so the bytes never grow.
    if (n < bytes.size()) bytes.resize(n);
    return bytes;
}

std::string with_word(std::string bytes, std::size_t offset, int16_t value) {
    // The last valid offset is the size minus 2, as both bytes must exist already.
    if (offset + 2 > bytes.size()) throw std::out_of_range("with_word: offset past the end");
    auto v = static_cast<uint16_t>(value);
    bytes[offset] = static_cast<char>(v & 0xFF);
    bytes[offset + 1] = static_cast<char>(v >> 8);
    return bytes;
}

} // namespace dictbuild
