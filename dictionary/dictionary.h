// The data dictionary of the database: opened once by opendb, then asked for record-type and
// field numbers by name and for each field's record, length and type. Field names are never
// held in memory: every field-name lookup reads the database file. The record-type names are
// read once, by the first getrnum.
#pragma once

#include <cstdint>

// The dictionary entry of a field: the six words of its 12-byte entry in the database file.
struct field_entry {
    int16_t rec; // record type the field belongs to, 1..record_count
    int16_t word1;
    int16_t len;  // the field's length
    int16_t type; // field type code 1..8; 100: never matched by name
    int16_t word4;
    int16_t word5;
};

// The lowest and highest field number of a record type; 0 and 0 when it has none.
struct field_range {
    int16_t first;
    int16_t last;
};

// Opens the database file (name, or the value of DBNAME) through "$DBPATH:", loads its
// dictionary, reads "upasswd" and checks "field.idx". Every failure ends the program.
void opendb(const char* name, uint16_t flags);
// Works out where the name slots and the name strings begin.
void locnames();
// The number of the record type of that name, or 0.
int16_t getrnum(const char* name);
// The name of record type r, the r-th name of the RN area, into buffer (size bytes, cut to
// size - 1, NUL-terminated); its whole length, or -1 when the area holds no name r.
int16_t rlrname(int16_t r, char* buffer, int16_t size);
// The number of the field of that name within record type r, or -1.
int16_t getfnum(const char* name, int16_t r);
// Reads the name of field f into buffer (at least 45 bytes, NUL-terminated); its length.
// A field number outside 1..field_count() gives the empty name.
int16_t rlfname(int16_t f, char* buffer);

int16_t record_count();
int16_t field_count();
// field_count() + 1 entries; entry 0 describes no field.
const field_entry* field_table();
// record_count() + 1 pairs; entry 0 is never used.
const field_range* field_ranges();
// The date-order code from DATETP: two bytes, no terminator.
const char* date_type();

// Held for the dictionary's users; the compiler does not consult them.
// Per field: its "upasswd" record number and second-mark flag; per record type: the
// first-mark flag and the number of B-tree map entries that belong to it.
int16_t user_record(int16_t f);
int16_t second_mark(int16_t f);
int16_t first_mark(int16_t r);
int16_t index_count(int16_t r);

// Closes the dictionary's files that are still open and frees its tables, for programs that
// open one dictionary after another in one process (tests, fuzzing).
void closedb();
