// The default clause's word: today, hour, unique, a '$' name, a field reference
// ([record.]field) or a literal of the field's type.
#pragma once

struct scan_state;

// Records the default of the state's current field from word, which lies in the token buffer
// and may be cut at its first '.': false after a diagnostic.
[[nodiscard]] bool parse_default(scan_state& ss, char* word);
