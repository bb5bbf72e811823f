// The clauses of a field statement, after its colon: a default in parentheses, "not", and
// the accepted values, ranges and bounds (or, for string fields, the accepted texts).
#pragma once

#include "compiler/scanner.h"

// Both read the rest of the line, its newline included, into the current field's record.
void parse_value_clauses(scan_state& ss);
void parse_string_clauses(scan_state& ss);
