// The statement level of the attribute source: record-type statements, field statements and
// message statements, one per line.
#pragma once

#include <cstdint>

struct scan_state;

// Compiles the source into the state's attr_table: 1 when it compiled without a diagnostic, 0
// when it cannot be opened or at least one diagnostic was reported. A diagnostic that leaves
// nothing to go on with (the source at its end, or a line too long to skip) ends the program
// with status 1.
[[nodiscard]] int16_t parse_source(scan_state& ss, const char* name);
