// Builds the three dictionary files (the database file, "field.idx", "upasswd") from a short
// description, byte for byte in the layout attrcomp reads, and damages them on purpose for
// robustness tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dictbuild {

struct field {
    std::string name; // goes into the field's 44-byte name slot, blank-padded
    int16_t rec;      // record number, from 1
    int16_t len;
    int16_t type; // type code 1..8, or 100
};

struct index_file {
    int16_t status = 1;          // ifi_status; 0 means no indexes
    std::vector<int16_t> keys;   // the key list (K words)
    std::vector<int16_t> btmapp; // btmapp[1..B]; element 0 of this vector is btmapp[1]
    std::vector<int16_t> tail;   // the tail list (X words)
    std::vector<int32_t> longs;  // the second block (L entries)
};

struct description {
    std::vector<std::string> records; // record-type names; record number k is records[k-1]
    std::vector<field> fields;        // field number f is fields[f-1]
    int16_t aux_count = 0;
    std::optional<index_file> index;                 // "field.idx" when set
    std::optional<std::vector<std::string>> upasswd; // 51-byte records when set
    // The field strings of the name strings, one per field, when set; else the field names.
    // Nothing reads them, so a dictionary of many fields may leave them empty to fit SF.
    std::optional<std::vector<std::string>> field_strings = std::nullopt;
};

// File offsets of the layout, from the three counts.
struct layout {
    int32_t field_table; // entry 0 of field_table
    int32_t P;           // name-slot header
    int32_t Q;           // name-string header
    int32_t field_slot(int16_t f) const { return P + 4 + 44 * (f - 1); }
    int32_t rn_area(int16_t sf) const { return Q + 4 + sf; }
};
layout layout_of(int16_t records, int16_t fields, int16_t aux);

std::string database_bytes(const description& d);
std::string index_bytes(const index_file& x);
// One 51-byte record: field number in decimal at byte 0, first mark at byte 5, second at 28.
std::string upasswd_record(int16_t field, bool first_mark, bool second_mark);
std::string upasswd_bytes(const std::vector<std::string>& records);

struct named_file {
    std::string name, bytes;
};

// The database file (under db_name), and "field.idx" and "upasswd" when described.
std::vector<named_file> files_of(const description& d, const std::string& db_name = "file.db");

// Writes the files of files_of into dir.
void write_files(const description& d, const std::string& dir,
                 const std::string& db_name = "file.db");

// Damage: bytes cut to n, or one little-endian word overwritten.
std::string truncated(std::string bytes, std::size_t n);
std::string with_word(std::string bytes, std::size_t offset, int16_t value);

} // namespace dictbuild
