// The clauses of a field statement, after its colon: a default in parentheses, "not", and
// the accepted values, ranges and bounds (or, for string fields, the accepted texts).
#pragma once

struct scan_state;

// Both read the rest of the line, its newline included, into the record of the state's
// current field: false after a diagnostic, whatever was stored before it staying.
[[nodiscard]] bool parse_value_clauses(scan_state& ss);
[[nodiscard]] bool parse_string_clauses(scan_state& ss);
