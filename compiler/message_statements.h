// HELP, FYI and ERROR statements: the current field's help, information and error texts.
#pragma once

struct scan_state;

// On entry the keyword is the word at tok and its '=' has been read; reads the rest of the
// statement, its newline included, into the record of the state's current field: false after
// a diagnostic.
[[nodiscard]] bool parse_message(scan_state& ss);
