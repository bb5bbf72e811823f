// The statement level of the attribute source: record-type statements, field statements and
// message statements, one per line.
#pragma once

#include <cstdint>

// Record number of the last record-type statement; 0 before the first.
extern int16_t cur_record;
// Field number of the last field statement: 0 at the start and after a record-type statement,
// negative after a field statement whose name the record type does not have.
extern int16_t cur_field;

// Compiles the source into attr_table: 1 when it compiled without a diagnostic, 0 when it
// cannot be opened or at least one diagnostic was reported.
int16_t parse_source(const char* name);
